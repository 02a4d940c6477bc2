#include "credentiallistmodel.h"
#include "oxusersession.h"
#include "rdpwindow.h"
#include "recordingdialogs.h"

#include <QAbstractItemModelTester>
#include <QtTest>

class TestRdpWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithItsCredentialModel()
    {
        RdpWindow launcher;
        QVERIFY(launcher.credentialListModel);
        QAbstractItemModelTester tester(launcher.credentialListModel,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(launcher.pendingAction, 0);
    }

    void failedSignInIsShownAndForgetsTheAction()
    {
        RecordingDialogs dialogs;
        RdpWindow launcher;
        launcher.pendingAction = 3;
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("The refresh token has expired"));
        QCOMPARE(dialogs.shown,
                 QStringList{QStringLiteral("warning|Authentication error|The refresh token has expired")});
        QCOMPARE(launcher.pendingAction, 0);
    }

    void followsEveryToken()
    {
        RdpWindow launcher;
        QTest::ignoreMessage(QtDebugMsg, "RDPWindow.tokenReceived");
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
    }

    void aDestroyedLauncherNoLongerListens()
    {
        RecordingDialogs dialogs;
        {
            RdpWindow launcher;
        }
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("late"));
        QVERIFY(dialogs.shown.isEmpty());
    }
};

QTEST_MAIN(TestRdpWindow)
#include "tst_rdpwindow.moc"
