/*
 * Tests the root application object through the RootApplicationTest harness, which builds it once
 * for the whole run. The platform probe is played as Windows with a dark theme, and the session
 * points at a fake service that never replies. Opened URLs are recorded instead of launched.
 * Session changes are made by setting tokens and emitting the session's signals directly. The
 * cases then check the tray and application menus, which entries are enabled, the windows
 * requested from the dashboard, the idle timer's starts and restarts, and log lines counted by
 * LogCapture. main writes a stored environment into the settings before construction, so the
 * restore at start-up can be checked.
 */
#include "fakeplatformprobe.h"
#include "fakeservice.h"
#include "logcapture.h"
#include "oxplatformdetails.h"
#include "oxrootapplication.h"
#include "oxusersession.h"
#include "rootapplicationtest.h"

#include <QAction>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {

// Written into the user settings by main before the application object exists, and expected back
// by restoresStoredEnvironment.
const QString storedEnvironment = QStringLiteral("qa-stored.orvex.test");

// Session changes that perform() applies directly to the session.
enum Step { SignIn, Refresh, SignOut };

// Input kinds for send(). The Test ones go through QTest's simulated window-system input, while
// the Sent ones are delivered with QCoreApplication::sendEvent.
enum Activity {
    TestMouseMove,
    TestKeyPress,
    SentMouseMove,
    SentKeyPress,
    TestClickWithoutMove,
    SentMousePress,
    SentWheel,
    SentKeyRelease,
    SentFocusIn,
};

} // namespace

// Lets QList<int> serve as a column type in the test data tables.
Q_DECLARE_METATYPE(QList<int>)

// The application object with a system tray, on Windows with a dark theme (the platform's
// answers are played). The tray menu and the application menu are built once, in
// initTestCase, while the session is signed out, as at start-up.
class TestOXRootApplication : public RootApplicationTest
{
    Q_OBJECT
public:
    explicit TestOXRootApplication(OXRootApplication &t_app)
        : RootApplicationTest(t_app)
    {}

public Q_SLOTS:
    // Registered in initTestCase as the handler for http and https, so opening the dashboard only
    // records its URL.
    void openUrl(const QUrl &t_url) { openedUrls << t_url; }

private:
    // Never answers: whatever the controller sends while these tests sign in and out stays
    // on this machine and waits.
    FakeService silentService;
    // The played browser.
    QList<QUrl> openedUrls;
    // Runs from the start of the tests; the idle timer's start is read on it.
    QElapsedTimer testClock;
    // Owned by the platform details once the tests start.
    FakePlatformProbe *platform = nullptr;

    // Returns the first action whose text matches, or nullptr when none does.
    QAction *entry(QMenu *t_menu, const QString &t_text) const
    {
        for (QAction *action : t_menu->actions()) {
            if (action->text() == t_text)
                return action;
        }
        return nullptr;
    }
    // The first top-level entry of the application menu bar.
    QMenu *applicationMenu() const { return app.applicationMenuBar()->actions().value(0)->menu(); }
    // The three entries that only make sense with a session: the tray's Sign Out and Check for
    // Updates, and the menu's Check for Updates.
    QList<QAction *> sessionEntries() const
    {
        return {entry(app.trayMenu(), "Sign Out"), entry(app.trayMenu(), "Check for Updates"),
                entry(applicationMenu(), "Check for Updates")};
    }
    // True only when all three entries have the given state.
    bool sessionEntriesAre(bool t_enabled) const
    {
        for (QAction *action : sessionEntries()) {
            if (action->isEnabled() != t_enabled)
                return false;
        }
        return true;
    }

    // Tokens as a completed sign-in leaves them, without the session's signals.
    void holdTokens()
    {
        // Sets both tokens directly, so the session signals nothing. lastRefreshMs is reset to 0
        // along with them.
        session->setToken(QStringLiteral("access-token"));
        session->setRefreshToken(QStringLiteral("refresh-token"));
        session->lastRefreshMs = 0;
    }
    // The tokens vanish without a signal, so that a later sign-out of the controller ends
    // at once, without a revocation request, and the timer is left to the object under test.
    void dropTokensSilently()
    {
        session->accessToken.clear();
        session->refreshTokenValue.clear();
    }
    void signIn()
    {
        holdTokens();
        // tokenReceived(false) is a fresh sign-in. signInOpensTheMainWindowRefreshDoesNot shows
        // that it opens the main window and starts the idle timer.
        Q_EMIT session->tokenReceived(false);
    }
    // The SignOut step clears the refresh token first and the access token last, matching how a
    // sign-out of the controller ends.
    void perform(int t_step)
    {
        switch (t_step) {
        case SignIn:
            signIn();
            break;
        case Refresh:
            holdTokens();
            Q_EMIT session->tokenReceived(true);
            break;
        case SignOut:
            session->clearRefreshToken();
            session->clearToken();
            break;
        }
    }

    // How long the running idle timer has run since its last (re)start.
    int idleAge() const { return app.idleTimer.interval() - app.idleTimer.remainingTime(); }

    // Lets the idle timer run for a while, so that a restart moves its start visibly. It
    // waits on the timer's own age, so a busy machine only makes the wait longer.
    bool letIdleTimerAge() const
    {
        // False when the timer is not running, or when 30 ms are not reached within qWaitFor's
        // timeout. Callers wrap it in QVERIFY.
        return app.idleTimer.isActive() && QTest::qWaitFor([this]() { return idleAge() >= 30; });
    }

    // The moment of the idle timer's last (re)start on the test's clock. Both clocks are
    // read back to back; when the machine interrupts between them, they are read again, so
    // the answer is good to a millisecond or two however busy the machine is.
    qint64 idleTimerStart() const
    {
        // If more than a millisecond passes between the two reads, the pair is discarded and read
        // again. Reading 5000 on the test clock with an age of 40 gives a start at 4960.
        for (;;) {
            const qint64 before = testClock.elapsed();
            const int age = idleAge();
            if (testClock.elapsed() - before <= 1)
                return before - age;
        }
    }
    // After letIdleTimerAge and idleTimerStart: whether the timer has been started anew
    // since. Left alone its start stays put; restarted, it moved by at least its age.
    bool idleTimerRestartedSince(qint64 t_start) const { return idleTimerStart() > t_start + 10; }

    // The moves are offset from the position the test last moved to, (50, 60), so they really
    // change the cursor position. The click is made at that same position, so it involves no
    // movement.
    void send(QWindow &t_window, int t_activity, const QPoint &t_position)
    {
        switch (t_activity) {
        case TestMouseMove:
            QTest::mouseMove(&t_window, t_position + QPoint(7, 5));
            break;
        case TestKeyPress:
            QTest::keyPress(&t_window, Qt::Key_A);
            QTest::keyRelease(&t_window, Qt::Key_A);
            break;
        case SentMouseMove: {
            QMouseEvent event(QEvent::MouseMove, t_position + QPoint(3, 9), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&t_window, &event);
            break;
        }
        case SentKeyPress: {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
            QCoreApplication::sendEvent(&t_window, &event);
            break;
        }
        case TestClickWithoutMove:
            QTest::mouseClick(&t_window, Qt::LeftButton, Qt::NoModifier, t_position);
            break;
        case SentMousePress: {
            QMouseEvent event(QEvent::MouseButtonPress, t_position, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&t_window, &event);
            break;
        }
        case SentWheel: {
            QWheelEvent event(t_position, t_window.mapToGlobal(t_position), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&t_window, &event);
            break;
        }
        case SentKeyRelease: {
            QKeyEvent event(QEvent::KeyRelease, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
            QCoreApplication::sendEvent(&t_window, &event);
            break;
        }
        case SentFocusIn: {
            QFocusEvent event(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(&t_window, &event);
            break;
        }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installs LogCapture before anything else, so the tray's messages are counted.
        LogCapture::install();
        silentService.setFallback(FakeService::Reply::never());
        QVERIFY(silentService.start());
        // Points the session at the fake service, so requests stay local. The dashboard entry is
        // expected to open this base URL.
        session->setEnvironment(silentService.baseUrl(), false);
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->os = PlatformProbe::OperatingSystem::Windows;
        // Zero plays a dark theme, for which the white icon is expected.
        probe->lightTheme = 0;
        platform = probe.get();
        // The probe is handed over before initTray, because the theme is read when the tray is
        // built. The raw pointer stays usable for changing the answer later.
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");

        // A coarse timer rounds its deadline; a precise one lets the remaining time show a
        // restart to the millisecond.
        app.idleTimer.setTimerType(Qt::PreciseTimer);
        testClock.start();

        // Qt's default still holds before the tray is built.
        // theTrayKeepsTheProcessWhenWindowsClose then checks that building it turned quitting off.
        QVERIFY(app.quitOnLastWindowClosed());
        app.initTray();
        QCOMPARE(LogCapture::count("Tray is unavailable"), 0);
    }

    // Drops the played probe and unregisters the URL handlers, so nothing points at this object
    // once the tests end.
    void cleanupTestCase()
    {
        OXPlatformDetails::instance()->setProbe(nullptr);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    // Each test starts signed out, with the timer stopped and the default interval. processEvents
    // delivers the updates queued by the sign-out, and the log is cleared afterwards so counts
    // only cover the test.
    void init()
    {
        app.idleTimer.stop();
        app.setIdleInterval(OXRootApplication::defaultIdleInterval);
        session->clearRefreshToken();
        session->clearToken();
        QCoreApplication::processEvents();
        LogCapture::clear();
    }

    // The harness records what the constructor restored from the settings written in main.
    void restoresStoredEnvironment()
    {
        QCOMPARE(restoredEnvironment, storedEnvironment);
        QCOMPARE(restoredIsProd, false);
        QVERIFY(constructionLog.contains(QStringLiteral("Restored environment \"%1\"").arg(storedEnvironment)));
        QVERIFY(constructionLog.contains(QStringLiteral("Restored environment is Prod = false")));
    }

    // One parentless menu bar holding a single menu: About, a separator, and Check for Updates.
    // Both entries use the application-specific role and are owned by the application object.
    void buildsApplicationMenu()
    {
        QMenuBar *bar = app.applicationMenuBar();
        QVERIFY(bar);
        QCOMPARE(bar->parent(), nullptr);
        QCOMPARE(bar->actions().size(), 1);
        QMenu *menu = applicationMenu();
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Orvex"));
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("About Orvex Desktop"));
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Check for Updates"));
        for (QAction *action : {actions.at(0), actions.at(2)}) {
            QCOMPARE(action->menuRole(), QAction::ApplicationSpecificRole);
            QCOMPARE(action->parent(), &app);
        }
    }

    // Neither the icon nor its menu has a parent, while every non-separator entry is owned by the
    // application object. Separators are written as "-" in the expected list.
    void buildsTrayMenu()
    {
        QSystemTrayIcon *icon = app.trayIcon();
        QVERIFY(icon);
        QVERIFY(app.trayMenu());
        QCOMPARE(icon->parent(), nullptr);
        QCOMPARE(app.trayMenu()->parent(), nullptr);
        QCOMPARE(icon->contextMenu(), app.trayMenu());
        QVERIFY(icon->isVisible());

        QStringList texts;
        for (QAction *action : app.trayMenu()->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (!action->isSeparator())
                QCOMPARE(action->parent(), &app);
        }
        QCOMPARE(texts, QStringList({"Open Orvex Desktop", "-", "Open Orvex Dashboard", "-", "Check for Updates",
                                     "About Orvex Desktop", "-", "Sign Out", "-", "Quit Orvex Desktop"}));
    }

    void theTrayKeepsTheProcessWhenWindowsClose()
    {
        // The test runner leaves Qt's default (quit) in place; the tray must turn it off.
        QCOMPARE(app.quitOnLastWindowClosed(), false);
    }

    // Built while signed out, so only the session entries start disabled.
    void entriesOutsideTheSessionAreAlwaysEnabled()
    {
        for (const QString &text :
             {"Open Orvex Desktop", "Open Orvex Dashboard", "About Orvex Desktop", "Quit Orvex Desktop"})
            QVERIFY2(entry(app.trayMenu(), text)->isEnabled(), qPrintable(text));
        QVERIFY(entry(applicationMenu(), "About Orvex Desktop")->isEnabled());
        QVERIFY(sessionEntriesAre(false));
    }

    // enabledBeforeNextTurn records the state before the event loop turns again. For example,
    // after a sign-out from a signed-in state, the entries are still enabled before the turn and
    // disabled after it.
    void sessionEntriesFollowTheToken_data()
    {
        QTest::addColumn<bool>("signedInBefore");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<bool>("enabledBeforeNextTurn");
        QTest::newRow("sign-in") << false << QList<int>{SignIn} << true << false;
        QTest::newRow("refresh") << false << QList<int>{Refresh} << true << false;
        QTest::newRow("sign-out") << true << QList<int>{SignOut} << false << true;
        QTest::newRow("sign-out, then sign-in in one turn") << true << QList<int>{SignOut, SignIn} << true << true;
        // Clearing the tokens waits for the credential store in a nested event loop, which
        // delivers the update queued by the sign-in.
        QTest::newRow("sign-in, then sign-out in one turn") << false << QList<int>{SignIn, SignOut} << false << true;
    }

    // Starts signed in when the row asks, then applies the steps. It checks the entries once
    // before and once after a single processEvents.
    void sessionEntriesFollowTheToken()
    {
        QFETCH(bool, signedInBefore);
        QFETCH(QList<int>, steps);
        QFETCH(bool, enabledAfter);
        QFETCH(bool, enabledBeforeNextTurn);

        if (signedInBefore) {
            signIn();
            QCoreApplication::processEvents();
        }
        QVERIFY(sessionEntriesAre(signedInBefore));

        for (int step : steps)
            perform(step);
        // Not before the next turn of the event loop: the other receivers run first.
        QVERIFY(sessionEntriesAre(enabledBeforeNextTurn));
        QCoreApplication::processEvents();
        QVERIFY(sessionEntriesAre(enabledAfter));
    }

    void signInOpensTheMainWindowRefreshDoesNot_data()
    {
        QTest::addColumn<bool>("isRefresh");
        QTest::newRow("sign-in") << false;
        QTest::newRow("refresh") << true;
    }

    // A refresh only logs. A sign-in requests the main window and starts the repeating idle timer
    // with the default interval. Neither requests the login window.
    void signInOpensTheMainWindowRefreshDoesNot()
    {
        QFETCH(bool, isRefresh);
        QSignalSpy mainWindow(&app.dashboard, &Dashboard::showMainWindow);
        QSignalSpy login(&app.dashboard, &Dashboard::showLogin);
        holdTokens();
        Q_EMIT session->tokenReceived(isRefresh);

        QCOMPARE(LogCapture::count("OXRootApplication.tokenReceived"), 1);
        QCOMPARE(mainWindow.count(), isRefresh ? 0 : 1);
        QCOMPARE(login.count(), 0);
        QCOMPARE(app.idleTimer.isActive(), !isRefresh);
        if (!isRefresh) {
            QCOMPARE(app.idleTimer.interval(), OXRootApplication::defaultIdleInterval);
            QVERIFY(!app.idleTimer.isSingleShot());
        }
    }

    void openEntryShowsTheWindowOfTheSession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }

    // The Open entry requests the login window when signed out, and the main window plus an idle
    // timer start when signed in.
    void openEntryShowsTheWindowOfTheSession()
    {
        QFETCH(bool, signedIn);
        if (signedIn)
            holdTokens();
        QSignalSpy mainWindow(&app.dashboard, &Dashboard::showMainWindow);
        QSignalSpy login(&app.dashboard, &Dashboard::showLogin);

        entry(app.trayMenu(), "Open Orvex Desktop")->trigger();

        QCOMPARE(LogCapture::count("Tray menu [Open Orvex Desktop] clicked"), 1);
        QCOMPARE(LogCapture::count("Open App"), 1);
        QCOMPARE(mainWindow.count(), signedIn ? 1 : 0);
        QCOMPARE(login.count(), signedIn ? 0 : 1);
        QCOMPARE(app.idleTimer.isActive(), signedIn);
    }

    void entriesLogTheirClick_data()
    {
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("showsAbout");
        QTest::addColumn<bool>("opensDashboard");
        QTest::newRow("tray about") << true << "About Orvex Desktop"
                                    << "Tray menu [About Orvex Desktop] clicked" << true << false;
        QTest::newRow("tray dashboard") << true << "Open Orvex Dashboard"
                                        << "Tray menu [Open Orvex Dashboard] clicked" << false << true;
        QTest::newRow("tray updates") << true << "Check for Updates"
                                      << "Tray menu [Check for Updates] clicked" << false << false;
        QTest::newRow("tray sign-out") << true << "Sign Out"
                                       << "Tray menu [Sign Out] clicked" << false << false;
        QTest::newRow("menu about") << false << "About Orvex Desktop"
                                    << "App settings menu [About Orvex Desktop] clicked" << true << false;
        QTest::newRow("menu updates") << false << "Check for Updates"
                                      << "App settings menu [Check for Updates] clicked" << false << false;
    }

    void entriesLogTheirClick()
    {
        QFETCH(bool, inTray);
        QFETCH(QString, text);
        QFETCH(QString, logLine);
        QFETCH(bool, showsAbout);
        QFETCH(bool, opensDashboard);
        // Signs in so the entries are enabled, then drops the tokens silently. Sign Out then ends
        // at once, while the entries stay enabled because no signal announced the change.
        signIn();
        QCoreApplication::processEvents();
        dropTokensSilently();
        LogCapture::clear();
        openedUrls.clear();
        QSignalSpy about(&app.dashboard, &Dashboard::showAbout);

        QAction *action = entry(inTray ? app.trayMenu() : applicationMenu(), text);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();

        QCOMPARE(LogCapture::count(logLine), 1);
        QCOMPARE(about.count(), showsAbout ? 1 : 0);
        // Only the dashboard entry opens a URL: the fake service's base URL.
        const QList<QUrl> expectedUrls = opensDashboard ? QList<QUrl>{QUrl(silentService.baseUrl())} : QList<QUrl>{};
        QCOMPARE(openedUrls, expectedUrls);
    }

    // A one-second interval is restarted twice, once by openApp and once by the Open entry.
    // Dropping the tokens first lets the timeout's sign-out finish without a request. The wait
    // allows up to 30 s, and exactly one timeout must arrive.
    void severalOpeningsSignOutOnceAfterTheIdleTime()
    {
        app.setIdleInterval(1000);
        QSignalSpy timeouts(&app.idleTimer, &QTimer::timeout);
        signIn();
        // Opening again gives the session its whole idle time anew, from either way in.
        QVERIFY(letIdleTimerAge());
        qint64 start = idleTimerStart();
        app.openApp();
        QVERIFY(idleTimerRestartedSince(start));
        QVERIFY(letIdleTimerAge());
        start = idleTimerStart();
        entry(app.trayMenu(), "Open Orvex Desktop")->trigger();
        QVERIFY(idleTimerRestartedSince(start));
        dropTokensSilently();

        QVERIFY(timeouts.wait(30000));
        QCOMPARE(LogCapture::count("Sign out due inactivity"), 1);
        QCOMPARE(timeouts.count(), 1);
        // One timer for all openings, and stopped: no second sign-out can follow.
        QVERIFY(!app.idleTimer.isActive());
    }

    // Triggers Sign Out, then clears the access token as the controller's sign-out ends. The timer
    // must then be stopped, and no inactivity sign-out may be logged after pending events run.
    void noIdleSignOutAfterTheTokenIsCleared()
    {
        // Long enough that a slow machine never reaches it before the sign-out below: what
        // is held is that the sign-out stops the timer.
        app.setIdleInterval(60000);
        signIn();
        QVERIFY(app.idleTimer.isActive());
        dropTokensSilently();

        entry(app.trayMenu(), "Sign Out")->trigger();
        // Every sign-out of the controller ends by clearing the access token.
        session->clearToken();
        // A stopped timer cannot time out any more.
        QVERIFY(!app.idleTimer.isActive());
        QCoreApplication::processEvents();
        QCOMPARE(LogCapture::count("Sign out due inactivity"), 0);
    }

    void onlyMovesAndKeyPressesRestartTheTimer_data()
    {
        QTest::addColumn<int>("activity");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("mouse move through the window system") << int(TestMouseMove) << true;
        QTest::newRow("key press through the window system") << int(TestKeyPress) << true;
        QTest::newRow("mouse move sent") << int(SentMouseMove) << true;
        QTest::newRow("key press sent") << int(SentKeyPress) << true;
        QTest::newRow("click without move") << int(TestClickWithoutMove) << false;
        QTest::newRow("button press sent") << int(SentMousePress) << false;
        QTest::newRow("wheel") << int(SentWheel) << false;
        QTest::newRow("key release") << int(SentKeyRelease) << false;
        QTest::newRow("focus in") << int(SentFocusIn) << false;
    }

    // The window is shown, activated and given the cursor before signing in, so the setup's own
    // input cannot restart the timer. After the activity the timer still runs with the default
    // interval, and it restarts only for the rows marked so.
    void onlyMovesAndKeyPressesRestartTheTimer()
    {
        QFETCH(int, activity);
        QFETCH(bool, restarts);

        QWindow window;
        window.setGeometry(40, 40, 200, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        const QPoint position(50, 60);
        QTest::mouseMove(&window, position);

        signIn();
        QVERIFY(letIdleTimerAge());
        const qint64 start = idleTimerStart();

        send(window, activity, position);

        QVERIFY(app.idleTimer.isActive());
        QCOMPARE(app.idleTimer.interval(), OXRootApplication::defaultIdleInterval);
        QCOMPARE(idleTimerRestartedSince(start), restarts);
    }

    // Signed out, the timer is stopped, and neither moves nor a key click may start it.
    void activityDoesNotStartAStoppedTimer()
    {
        QWindow window;
        window.setGeometry(40, 40, 200, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!app.idleTimer.isActive());
        QTest::mouseMove(&window, QPoint(20, 30));
        QTest::mouseMove(&window, QPoint(60, 70));
        QTest::keyClick(&window, Qt::Key_X);
        QVERIFY(!app.idleTimer.isActive());
    }

    void trayIconPath_data()
    {
        QTest::addColumn<bool>("isMac");
        QTest::addColumn<bool>("isLightTheme");
        QTest::addColumn<QString>("path");
        QTest::newRow("light theme") << false << true << ":/images/windows_dark_tray_icon.png";
        QTest::newRow("dark theme") << false << false << ":/images/windows_white_tray_icon.png";
        QTest::newRow("mac, light") << true << true << ":/images/mac_tray_icon.png";
        QTest::newRow("mac, dark") << true << false << ":/images/mac_tray_icon.png";
    }

    // A static choice with no platform query. Off the Mac, a light theme gets the dark icon and a
    // dark theme the white one, while the Mac uses one icon for both. Each path must exist among
    // the resources.
    void trayIconPath()
    {
        QFETCH(bool, isMac);
        QFETCH(bool, isLightTheme);
        QFETCH(QString, path);
        QCOMPARE(OXRootApplication::trayIconPath(isMac, isLightTheme), path);
        QVERIFY(QFile::exists(path));
    }

    // Compares icons rendered at 22×22 in ARGB32. The two Windows icons are first shown to differ,
    // so a match with the white one means something.
    void darkThemeShowsTheWhiteIcon()
    {
        const QSize size(22, 22);
        auto image = [size](const QIcon &t_icon) {
            return t_icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage white = image(QIcon(":/images/windows_white_tray_icon.png"));
        QVERIFY(white != image(QIcon(":/images/windows_dark_tray_icon.png")));
        QCOMPARE(image(app.trayIcon()->icon()), white);
        QVERIFY(!app.trayIcon()->icon().isMask());

        // The theme is read when the tray is built; a later change shows at the next launch.
        platform->lightTheme = 1;
        QCOMPARE(image(app.trayIcon()->icon()), white);
        platform->lightTheme = 0;
    }

    void leftClickOpensTheApp_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("left click, signed out") << int(QSystemTrayIcon::Trigger) << false;
        QTest::newRow("left click, signed in") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << true;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << true;
    }

    // Only a Trigger activation logs and opens the app. It requests the login window when signed
    // out, or the main window when signed in, and a signed-in open restarts the idle timer. Every
    // other reason does nothing.
    void leftClickOpensTheApp()
    {
        QFETCH(int, reason);
        QFETCH(bool, signedIn);
        const bool opens = reason == QSystemTrayIcon::Trigger;
        qint64 start = 0;
        if (signedIn) {
            signIn();
            QVERIFY(letIdleTimerAge());
            start = idleTimerStart();
        }
        QSignalSpy login(&app.dashboard, &Dashboard::showLogin);
        QSignalSpy mainWindow(&app.dashboard, &Dashboard::showMainWindow);
        LogCapture::clear();

        Q_EMIT app.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));

        QCOMPARE(LogCapture::count("Tray Icon clicked"), opens ? 1 : 0);
        QCOMPARE(LogCapture::count("Open App"), opens ? 1 : 0);
        QCOMPARE(login.count(), opens && !signedIn ? 1 : 0);
        QCOMPARE(mainWindow.count(), opens && signedIn ? 1 : 0);
        if (signedIn)
            QCOMPARE(idleTimerRestartedSince(start), opens);
    }

    // With the tray keeping the process, closing the last window emits lastWindowClosed once. The
    // loop then ends with the expected 7 rather than the 0 a quit returns.
    void closingTheLastWindowKeepsRunning()
    {
        const LastWindowClose close = closeLastWindowInEventLoop(400);
        QCOMPARE(close.lastWindowClosedSignals, 1);
        QCOMPARE(close.exitCode, 7);
    }

    // The entry is triggered once the loop runs. The 5-second exit(7) only ends the loop if the
    // entry fails to, so a result of 0 shows the entry quit it. No log line mentioning Quit may
    // appear.
    void quitEntryEndsTheEventLoop()
    {
        QAction *quit = entry(app.trayMenu(), "Quit Orvex Desktop");
        QTimer::singleShot(0, quit, &QAction::trigger);
        QTimer::singleShot(5000, &app, []() { QCoreApplication::exit(7); });
        QCOMPARE(app.exec(), 0);
        QCOMPARE(LogCapture::messages().filter("Quit").size(), 0);
    }
};

// The lambda writes the stored environment into the native user settings and syncs it, before the
// harness builds the application object that restores it.
int main(int argc, char **argv)
{
    return rootApplicationTestMain<TestOXRootApplication>(argc, argv, true, []() {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("OrvexHub"));
        settings.setValue(QStringLiteral("Session/selectedEnv"), storedEnvironment);
        settings.setValue(QStringLiteral("Session/selectedEnvIsProd"), false);
        settings.sync();
    });
}

#include "tst_oxrootapplication.moc"
