/*
 * Tests the application object on a desktop with no system tray. It is run through
 * rootApplicationTestMain with false as its last argument. The constructor copies the session's
 * environment, its isProd flag and the captured log messages once, before any case runs, so they
 * show what construction left behind. initTestCase installs log capture and calls initTray while
 * expecting the tray error. The later cases check the menus that were built, how Check for Updates
 * follows the session's tokens, and that closing the last window ends exec.
 * applicationMenuFollowsTheSession expects the entry to start disabled, as
 * buildsTheApplicationMenuOnly leaves it.
 */
#include "logcapture.h"
#include "orvexconfig.h"
#include "oxrootapplication.h"
#include "oxusersession.h"
#include "rootapplicationtestmain.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

// The application object on a desktop without a system tray, started with an empty
// settings store.
class TestOXRootApplicationWithoutTray : public QObject
{
    Q_OBJECT
public:
    // The three const members hold copies taken here, so token changes made by later cases cannot
    // alter what restoresTheDefaultEnvironment compares.
    explicit TestOXRootApplicationWithoutTray(OXRootApplication &t_app)
        : app(t_app)
        , restoredEnvironment(OXUserSession::instance()->environment)
        , restoredIsProd(OXUserSession::instance()->isProd)
        , constructionLog(LogCapture::messages())
    {
    }

private:
    OXRootApplication &app;
    OXUserSession *session = OXUserSession::instance();
    const QString restoredEnvironment;
    const bool restoredIsProd;
    const QStringList constructionLog;

    // Returns the third action (index 2) of the first menu in the application menu bar; the two
    // QList::value calls give null when the index is past the end.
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
        // ignoreMessage both expects this critical message and keeps it from being printed; if
        // initTray does not emit it, QtTest reports the message as not received.
        QTest::ignoreMessage(QtCriticalMsg, "Tray is unavailable");
        app.initTray();
    }

    void restoresTheDefaultEnvironment()
    {
        // With an empty settings store, the environment restored at construction must be the first
        // built-in host, reported as production.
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

    // Neither tokenReceived nor clearing the tokens changes the entry at once. The change only
    // shows after processEvents, so each state is checked both before and after the event loop
    // runs to prove the update is deferred.
    void applicationMenuFollowsTheSession()
    {
        session->setToken(QStringLiteral("access-token"));
        session->setRefreshToken(QStringLiteral("refresh-token"));
        Q_EMIT session->tokenReceived(true);
        QVERIFY(!checkForUpdates()->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(checkForUpdates()->isEnabled());

        session->clearRefreshToken();
        session->clearToken();
        QVERIFY(checkForUpdates()->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(!checkForUpdates()->isEnabled());
    }

    // The close is posted with a zero timer so it runs inside exec. The 5-second timer ends exec
    // with 7, so a missing quit makes the comparison fail instead of hanging. A return of 0 shows
    // that quitting on the last closed window ended the loop.
    void closingTheLastWindowQuits()
    {
        QVERIFY(app.quitOnLastWindowClosed());
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy lastClosed(&app, &QGuiApplication::lastWindowClosed);
        QTimer::singleShot(0, &window, &QWindow::close);
        QTimer::singleShot(5000, &app, []() { QCoreApplication::exit(7); });
        QCOMPARE(app.exec(), 0);
        QCOMPARE(lastClosed.count(), 1);
    }
};

int main(int argc, char **argv)
{
    return rootApplicationTestMain<TestOXRootApplicationWithoutTray>(argc, argv, false);
}

#include "tst_oxrootapplication_notray.moc"
