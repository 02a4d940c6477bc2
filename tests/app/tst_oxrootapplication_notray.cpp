/*
 * Checks OXRootApplication on a desktop with no system tray and an empty settings store. initTray
 * logs a critical message and builds no tray, which leaves only the application menu bar. Its
 * "Check for Updates" entry is enabled only while the session holds tokens, and only after queued
 * handlers run. The environment restored at construction must fall back to the first built-in
 * host, marked as production. Closing the last window must end the event loop with code 0.
 */
#include "logcapture.h"
#include "orvexconfig.h"
#include "oxrootapplication.h"
#include "oxusersession.h"
#include "recordingdialogs.h"
#include "rootapplicationtest.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

// The application object on a desktop without a system tray, started with an empty
// settings store.
class TestOXRootApplicationWithoutTray : public RootApplicationTest
{
    Q_OBJECT
public:
    explicit TestOXRootApplicationWithoutTray(OXRootApplication &t_app)
        : RootApplicationTest(t_app)
    {}

private:
    // The lists that a token loads fail here without a service; their error boxes must not
    // wait for a user.
    RecordingDialogs dialogs;

    // Reads the third action of the first menu on the bar. value(2) gives null when that menu has
    // fewer than three actions, which the callers' QVERIFY then reports.
    QAction *checkForUpdates() const
    {
        const QList<QAction *> actions = app.applicationMenuBar()->actions().value(0)->menu()->actions();
        return actions.value(2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(app.quitOnLastWindowClosed());
        // The message is declared expected before initTray runs, so the critical line it logs does
        // not fail the run.
        QTest::ignoreMessage(QtCriticalMsg, "Tray is unavailable");
        app.initTray();
    }

    void restoresTheDefaultEnvironment()
    {
        // With nothing stored, the first built-in host is the one expected.
        const QString firstBuiltin = OrvexConfig::builtinHosts().first();
        QCOMPARE(restoredEnvironment, firstBuiltin);
        QCOMPARE(restoredIsProd, true);
        QVERIFY(constructionLog.contains(QStringLiteral("Restored environment \"%1\"").arg(firstBuiltin)));
        QVERIFY(constructionLog.contains(QStringLiteral("Restored environment is Prod = true")));
    }

    void buildsTheApplicationMenuOnly()
    {
        QCOMPARE(app.trayIcon(), nullptr);
        QCOMPARE(app.trayMenu(), nullptr);
        QVERIFY(app.applicationMenuBar());
        QAction *entry = checkForUpdates();
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("Check for Updates"));
        QVERIFY(!entry->isEnabled());
    }

    void applicationMenuFollowsTheSession()
    {
        session->setToken(QStringLiteral("access-token"));
        session->setRefreshToken(QStringLiteral("refresh-token"));
        // The entry stays disabled straight after the signal. It changes only once pending events
        // are processed, so the update is queued.
        Q_EMIT session->tokenReceived(true);
        QVERIFY(!checkForUpdates()->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(checkForUpdates()->isEnabled());

        // Clearing both tokens also takes effect only after the event loop runs.
        session->clearRefreshToken();
        session->clearToken();
        QVERIFY(checkForUpdates()->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(!checkForUpdates()->isEnabled());
    }

    void closingTheLastWindowQuits()
    {
        QVERIFY(app.quitOnLastWindowClosed());
        // The close is given up to 5000 ms inside an event loop.
        const LastWindowClose close = closeLastWindowInEventLoop(5000);
        QCOMPARE(close.lastWindowClosedSignals, 1);
        QCOMPARE(close.exitCode, 0);
    }
};

int main(int argc, char **argv)
{
    return rootApplicationTestMain<TestOXRootApplicationWithoutTray>(argc, argv, false);
}

#include "tst_oxrootapplication_notray.moc"
