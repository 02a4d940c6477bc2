/*
 * Tests the Dashboard controller against a local FakeService that the session is pointed at in
 * initTestCase, so the requests the tests inspect are served and recorded there. init installs
 * default routes and a fresh RecordingDialogs, and cleanup signs the session out and resets the
 * minimized setting, so each function starts signed out. Tests call the controller's methods and
 * read its properties, watch its signals with QSignalSpy, and wait for asynchronous replies with
 * QTRY_ macros or waitForRequests. The request log grows over the whole run, so a test notes
 * requestCount() before acting and inspects only later entries. Window-size tests go through
 * OXUserSettings under the "UI" group.
 */
#include "OXUser.h"
#include "dashboard.h"
#include "fakeplatformprobe.h"
#include "fakeservice.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "recordingdialogs.h"
#include "testsession.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// Plays the system browser: records every URL the program hands to the shell.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    // The slot is named as a string for both schemes, so each URL passed to
    // QDesktopServices::openUrl lands in open instead of a browser; renaming the slot would break
    // this silently.
    BrowserStandIn()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // Removing both handlers keeps a later openUrl from calling into this destroyed object.
    ~BrowserStandIn() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// The form fields of a revocation request, as "hint=token".
QString revoked(const FakeService::Request &request)
{
    // Reads the body as a URL-encoded form: "token=r&token_type_hint=refresh_token" gives
    // "refresh_token=r", which is the form signOut_data lists. A missing hint would give "=r".
    const QUrlQuery form(QString::fromUtf8(request.body));
    return form.queryItemValue(QStringLiteral("token_type_hint")) + QLatin1Char('=')
           + form.queryItemValue(QStringLiteral("token"));
}

} // namespace

// The one FakeService lives for the whole run, so routes are reset in init and requests are
// counted from an index taken in each test.
class TestDashboard : public QObject
{
    Q_OBJECT

    int availableWidth = 0;
    // Both sizes are filled from the primary screen in initTestCase, and the size tables are
    // scaled by them.
    int availableHeight = 0;
    FakeService service;
    // No test may wait on a real message box.
    std::unique_ptr<RecordingDialogs> boxes;

    // A token arrives as after a sign-in: the live controller builds its endpoint and asks
    // for the profile, which the service answers.
    void signIn(const QString &t_access, const QString &t_refresh)
    {
        // The tokens are stored as alive before the signal, so the profile request the controller
        // sends carries them.
        setSession(t_access, t_refresh, true);
        const int before = service.requestCount();
        // false stands for a sign-in; everyTokenLoadsTheProfile emits true for the later token.
        Q_EMIT OXUserSession::instance()->tokenReceived(false);
        // Waiting for one new request and then for the changed userType ensures the default
        // profile reply has been applied before the caller goes on.
        QVERIFY(service.waitForRequests(before + 1));
        QTRY_COMPARE(OXUserSession::instance()->userType, QStringLiteral("TECHNICIAN"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        availableWidth = available.width();
        availableHeight = available.height();
        // Stops early if the screen reports no usable area, in which case the size tables would
        // mean nothing.
        QVERIFY(availableWidth > 100 && availableHeight > 100);
        // Nothing in these tests may reach a real service.
        QVERIFY(service.start());
        // isProd is false; the test that changes the environment sets it back to this URL.
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
    }

    void init()
    {
        // Drops routes that one test replaced, such as a failing revoke or a profile reply with
        // status 500, before the next test.
        service.clearRoutes();
        service.route("GET", "/ws/api/v2/me", FakeService::Reply::json(R"({"id": 42, "userType": "TECHNICIAN"})"));
        service.route("POST", "/ws/oauth/revoke", FakeService::Reply(200));
        // Every refresh is refused with 400, which is how the "expired" rows of start reach
        // onAuthError.
        service.route("POST", "/ws/oauth/token", FakeService::Reply::json(R"({"error": "invalid_grant"})", 400));
        service.route("GET", "/ws/api/v2/organizations", FakeService::Reply::json("[]"));
        service.route("GET", "/ws/api/v2/devices-detailed", FakeService::Reply::json("[]"));
        boxes = std::make_unique<RecordingDialogs>();
    }

    void cleanup()
    {
        // The recorder is released before the session is cleared, and init creates a new one for
        // each function.
        boxes.reset();
        // Empty tokens that are not alive leave the next test signed out.
        setSession(QString(), QString(), false);
        OXUserSettings::instance()->setIsOpenMinimizedAtStart(false);
    }

    // Sizes are given in parts of the available area so the table holds on any screen;
    // a stored value comes as a number (written in this run) or as text (read from file).
    void windowSizeFromSettings_data()
    {
        QTest::addColumn<QVariant>("storedWidth");
        QTest::addColumn<QVariant>("storedHeight");
        QTest::addColumn<double>("widthPart");
        QTest::addColumn<double>("heightPart");

        QTest::newRow("nothing stored: half") << QVariant() << QVariant() << 0.5 << 0.5;
        // With 1920 pixels of width, the stored width is the number 5760, and the expected width
        // is int(1920 * 0.8) = 1536.
        QTest::newRow("larger than available: 80 %") << QVariant(3.0) << QVariant(QStringLiteral("3")) << 0.8 << 0.8;
        QTest::newRow("exactly available stays") << QVariant(1.0) << QVariant(QStringLiteral("1")) << 1.0 << 1.0;
        QTest::newRow("smaller stays") << QVariant(QStringLiteral("0.25")) << QVariant(0.75) << 0.25 << 0.75;
    }

    void windowSizeFromSettings()
    {
        QFETCH(QVariant, storedWidth);
        QFETCH(QVariant, storedHeight);
        QFETCH(double, widthPart);
        QFETCH(double, heightPart);

        // Turn the parts of the table into pixel values of this screen.
        const auto pixels = [](const QVariant &part, int available) -> QVariant {
            // An invalid part stays invalid, so the caller stores nothing for it.
            if (!part.isValid())
                return part;
            const double value = part.toDouble() * available;
            // A text part is stored as the text of whole pixels, so "0.25" of 1000 gives "250"; a
            // number part is stored as an int.
            return part.type() == QVariant::String ? QVariant(QString::number(int(value))) : QVariant(int(value));
        };
        OXUserSettings *settings = OXUserSettings::instance();
        const QString ui = QStringLiteral("UI");
        // Both keys are removed first, so a value from another row or an earlier run cannot stand
        // in for "nothing stored".
        settings->remove(ui, QStringLiteral("windowWidth"));
        settings->remove(ui, QStringLiteral("windowHeight"));
        if (storedWidth.isValid())
            settings->setValue(ui, QStringLiteral("windowWidth"), pixels(storedWidth, availableWidth));
        if (storedHeight.isValid())
            settings->setValue(ui, QStringLiteral("windowHeight"), pixels(storedHeight, availableHeight));

        Dashboard dashboard;
        // The default half rounds; 80 % is cut off; stored values were whole already.
        const auto expected = [](double part, int available) {
            // Only the default half is rounded: 1365 pixels give qRound(682.5) = 683, while 80 %
            // of 1366 is int(1092.8) = 1092.
            return part == 0.5 ? qRound(available * part) : int(available * part);
        };
        const int width = expected(widthPart, availableWidth);
        const int height = expected(heightPart, availableHeight);
        QCOMPARE(dashboard.property("windowWidth").toInt(), width);
        QCOMPARE(dashboard.property("windowHeight").toInt(), height);
        QCOMPARE(dashboard.property("windowWidth").toInt(), width);
        // What the window will use is what the settings hold from now on.
        QCOMPARE(settings->value(ui, QStringLiteral("windowWidth"), -1), QVariant(width));
        QCOMPARE(settings->value(ui, QStringLiteral("windowHeight"), -1), QVariant(height));
    }

    void windowSizeRounding_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("clamped");
        // These stored values are pixels, not parts: "300.5" gives 301 and -300.5 gives -301. Text
        // that is not a number, or "nan", gives 0, and "1e300" is too large for an int, so the 80
        // % limit applies.
        QTest::newRow("half rounds up") << QVariant(QStringLiteral("300.5")) << 301 << false;
        QTest::newRow("negative half rounds away from zero") << QVariant(-300.5) << -301 << false;
        QTest::newRow("text that is no number") << QVariant(QStringLiteral("wide")) << 0 << false;
        QTest::newRow("not a finite number") << QVariant(QStringLiteral("nan")) << 0 << false;
        QTest::newRow("huge text") << QVariant(QStringLiteral("1e300")) << 0 << true;
    }

    void windowSizeRounding()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, width);
        QFETCH(bool, clamped);
        OXUserSettings::instance()->setValue(QStringLiteral("UI"), QStringLiteral("windowWidth"), stored);
        Dashboard dashboard;
        // Clamped rows use the same cut-off 80 % as the "larger than available" row above.
        QCOMPARE(dashboard.property("windowWidth").toInt(), clamped ? int(availableWidth * 0.8) : width);
    }

    void resizingStoresTheSize()
    {
        Dashboard dashboard;
        QSignalSpy widthChanged(&dashboard, &Dashboard::windowWidthChanged);
        // setProperty returns true only when the write through the property system succeeds; the
        // value must also be stored under UI/windowWidth.
        QVERIFY(dashboard.setProperty("windowWidth", 333));
        QCOMPARE(widthChanged.count(), 1);
        QCOMPARE(OXUserSettings::instance()->value(QStringLiteral("UI"), QStringLiteral("windowWidth"), 0).toInt(),
                 333);
        // Writing an equal value must not notify again, so the count stays at 1.
        dashboard.setWindowWidth(333);
        QCOMPARE(widthChanged.count(), 1);
    }

    void start_data()
    {
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QSet<QByteArray>>("requested"); // the requests start sends, in any order

        const QSet<QByteArray> none;
        // With a live token: the organizations, the profile and the devices of "All".
        const QSet<QByteArray> profile{"/ws/api/v2/organizations", "/ws/api/v2/me", "/ws/api/v2/devices-detailed"};
        // An expired token with a refresh token only asks for a new token, which init's route
        // refuses.
        const QSet<QByteArray> refresh{"/ws/oauth/token"};
        // Being minimized at start turns either window into closeAll. A live access token without
        // a refresh token still shows the login, and "logged" is the debug line that start must
        // print.
        QTest::newRow("signed out") << ""
                                    << "" << false << false << "showLogin"
                                    << "" << none;
        QTest::newRow("signed out, minimized") << ""
                                               << "" << false << true << "closeAll"
                                               << "" << none;
        QTest::newRow("no refresh token") << "access"
                                          << "" << true << false << "showLogin"
                                          << "" << none;
        QTest::newRow("alive") << "access"
                               << "refresh" << true << false << "showMainWindow"
                               << "Token is alive" << profile;
        QTest::newRow("alive, minimized") << "access"
                                          << "refresh" << true << true << "closeAll"
                                          << "Token is alive" << profile;
        QTest::newRow("expired") << "access"
                                 << "refresh" << false << false << "showMainWindow"
                                 << "Token is expired" << refresh;
        QTest::newRow("expired, minimized") << "access"
                                            << "refresh" << false << true << "closeAll"
                                            << "Token is expired" << refresh;
    }

    void start()
    {
        QFETCH(QString, accessToken);
        QFETCH(QString, refreshToken);
        QFETCH(bool, alive);
        QFETCH(bool, minimized);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        QFETCH(QSet<QByteArray>, requested);

        Dashboard dashboard;
        setSession(accessToken, refreshToken, alive);
        // A placeholder user type lets the alive rows show that the profile reply replaced it.
        OXUserSession::instance()->userType = QStringLiteral("before");
        OXUserSettings::instance()->setIsOpenMinimizedAtStart(minimized);
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        QSignalSpy showMainWindow(&dashboard, &Dashboard::showMainWindow);
        QSignalSpy closeAll(&dashboard, &Dashboard::closeAll);
        QSignalSpy authError(OXUserSession::instance(), &OXUserSession::onAuthError);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(logged));
        const int before = service.requestCount();

        dashboard.start();

        // Exactly one of the three signals fires in each row, and the other two stay at 0.
        QCOMPARE(showLogin.count(), shown == QLatin1String("showLogin") ? 1 : 0);
        QCOMPARE(showMainWindow.count(), shown == QLatin1String("showMainWindow") ? 1 : 0);
        QCOMPARE(closeAll.count(), shown == QLatin1String("closeAll") ? 1 : 0);

        // Let what start sent finish here, so that it cannot reach later tests.
        if (requested.isEmpty()) {
            // With nothing expected, an unchanged count after a short wait shows that start sent
            // no request.
            QTest::qWait(50);
            QCOMPARE(service.requestCount(), before);
            return;
        }
        QVERIFY(service.waitForRequests(before + requested.size()));
        QSet<QByteArray> sent;
        for (int i = before; i < service.requestCount(); ++i)
            sent << service.request(i).path;
        // Comparing as sets ignores order, since organizations, profile and devices may go out in
        // any order.
        QCOMPARE(sent, requested);
        if (requested.contains("/ws/api/v2/me")) {
            QTRY_COMPARE(OXUserSession::instance()->userType, QStringLiteral("TECHNICIAN"));
        } else {
            // The service refuses the refresh; the controller shows the session's text.
            QTRY_COMPARE(authError.count(), 1);
            // After the refused refresh, the sign-in button is shown together with the error.
            QVERIFY(dashboard.property("isSignInButtonVisible").toBool());
        }
        // The count is checked again so that no request beyond the expected set was sent.
        QCOMPARE(service.requestCount(), before + requested.size());
    }

    void authorizationFailureShowsTheTextWithSignIn()
    {
        Dashboard dashboard;
        QSignalSpy errorChanged(&dashboard, &Dashboard::errorMessageChanged);
        // QDebug prints a QString in quotes, which is why the expected warning has them.
        QTest::ignoreMessage(QtWarningMsg, "Error: \"Access denied\"");
        // Emitting the session's signal directly shows that a newly built Dashboard already
        // listens to it.
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("Access denied"));
        QCOMPARE(dashboard.property("errorMessage").toString(), QStringLiteral("Access denied"));
        QVERIFY(dashboard.property("isSignInButtonVisible").toBool());
        QCOMPARE(errorChanged.count(), 1);

        // The same text again notifies nothing new; clearing it hides the button.
        QTest::ignoreMessage(QtWarningMsg, "Error: \"Access denied\"");
        // Setting the same text still logs the warning, but errorMessageChanged is not emitted
        // again.
        dashboard.setErrorMessage(QStringLiteral("Access denied"));
        QCOMPARE(errorChanged.count(), 1);
        // Clearing the text notifies once more, and here the button is hidden when no text is
        // left.
        dashboard.setErrorMessage(QString());
        QCOMPARE(errorChanged.count(), 2);
        QVERIFY(!dashboard.property("isSignInButtonVisible").toBool());
    }

    void openOrvexDashboardOpensTheEnvironment_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("isProd");
        QTest::addColumn<QUrl>("url");
        // A bare host with isProd true is opened with https added, while a full URL is opened as
        // given.
        QTest::newRow("built-in host") << "app.talvoria.com" << true << QUrl("https://app.talvoria.com");
        QTest::newRow("custom URL") << "http://127.0.0.1:8080" << false << QUrl("http://127.0.0.1:8080");
    }

    void openOrvexDashboardOpensTheEnvironment()
    {
        QFETCH(QString, environment);
        QFETCH(bool, isProd);
        QFETCH(QUrl, url);
        BrowserStandIn browser;
        OXUserSession::instance()->setEnvironment(environment, isProd);
        Dashboard dashboard;
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Open url: \"%1\"").arg(url.toString())));
        dashboard.openOrvexDashboard();
        // The about popup's link names the same page.
        const QString linkText = dashboard.appEnvUrl();
        // The environment is set back before the checks, so a failing QCOMPARE, which returns at
        // once, cannot leave the session pointing away from the fake service.
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
        QCOMPARE(browser.opened, QList<QUrl>{url});
        QCOMPARE(QUrl(linkText), url);
    }

    void profileNamesTheUser_data()
    {
        QTest::addColumn<QByteArray>("profile"); // empty: no profile at all
        QTest::addColumn<QString>("userType");
        QTest::addColumn<int>("userId");
        QTest::newRow("technician") << QByteArray(R"({"id": 42, "userType": "TECHNICIAN"})") << "TECHNICIAN" << 42;
        QTest::newRow("end user") << QByteArray(R"({"id": 7, "userType": "END_USER"})") << "END_USER" << 7;
        QTest::newRow("no user type") << QByteArray(R"({"id": 8})") << "" << 8;
        // A null profile empties userType but keeps the earlier userId of 5.
        QTest::newRow("no profile keeps the id") << QByteArray() << "" << 5;
    }

    void profileNamesTheUser()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, userType);
        QFETCH(int, userId);
        OXUserSession *session = OXUserSession::instance();
        session->userType = QStringLiteral("before");
        session->userId = 5;
        Dashboard dashboard;
        if (profile.isEmpty()) {
            dashboard.onUserProfileReceived(nullptr);
        } else {
            Orvex::OXUser user;
            // The "no user type" row lacks the key, so userType must end up empty.
            user.loadJsonObject(QJsonDocument::fromJson(profile).object());
            dashboard.onUserProfileReceived(&user);
        }
        QCOMPARE(session->userType, userType);
        QVERIFY(!session->userType.isNull() || userType.isEmpty());
        QCOMPARE(session->userId, userId);
    }

    void everyTokenLoadsTheProfile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("userType");
        QTest::addColumn<int>("userId");
        QTest::newRow("profile") << 200 << "TECHNICIAN" << 42;
        QTest::newRow("failed profile") << 500 << "" << 5;
    }

    void everyTokenLoadsTheProfile()
    {
        QFETCH(int, status);
        QFETCH(QString, userType);
        QFETCH(int, userId);
        // Replaces the default profile route for this row: status 200 with a profile, or the given
        // status with an error body.
        service.route("GET", "/ws/api/v2/me",
                      FakeService::Reply::json(status == 200 ? R"({"id": 42, "userType": "TECHNICIAN"})"
                                                             : R"({"error": "broken"})",
                                               status));
        OXUserSession *session = OXUserSession::instance();
        session->userType = QStringLiteral("before");
        session->userId = 5;
        Dashboard dashboard;

        // A sign-in and a refresh alike; each with the token of its moment.
        for (const QString &token : {QStringLiteral("access-1"), QStringLiteral("access-2")}) {
            setSession(token, QStringLiteral("refresh"), true);
            const int before = service.requestCount();
            if (status != 200)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^User profile response error: .*broken"));
            Q_EMIT session->tokenReceived(token != QLatin1String("access-1"));
            // Counting from before isolates this round's profile request from the one in the first
            // round.
            QTRY_COMPARE(service.requestsTo("/ws/api/v2/me", before).size(), 1);
            const FakeService::Request request = service.requestsTo("/ws/api/v2/me", before).first();
            // Each request carries the token current when the signal was sent: "Bearer access-1"
            // and then "Bearer access-2".
            QCOMPARE(request.header("Authorization"), ("Bearer " + token).toUtf8());
            QTRY_COMPARE(session->userType, userType);
            // A failed profile leaves userId at 5 while userType is emptied.
            QCOMPARE(session->userId, userId);
            // Resetting the placeholder lets the second round show a fresh change.
            session->userType = QStringLiteral("before");
        }
    }

    void startWithALiveTokenLoadsTheProfile()
    {
        Dashboard dashboard;
        setSession(QStringLiteral("live"), QStringLiteral("refresh"), true);
        const int before = service.requestCount();
        dashboard.start();
        // Requests of the test before may still come in; only the profile's is of interest.
        QTRY_COMPARE(service.requestsTo("/ws/api/v2/me", before).size(), 1);
        // With a live access token and a refresh token, start asks for the profile with that
        // token.
        QCOMPARE(service.requestsTo("/ws/api/v2/me", before).first().header("Authorization"),
                 QByteArray("Bearer live"));
    }

    void signOut_data()
    {
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QList<int>>("failing");      // indexes of revocations the service refuses
        QTest::addColumn<int>("answer");              // to the failure box
        QTest::addColumn<QStringList>("revocations"); // as sent, in order
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("signInShown");
        QTest::addColumn<QString>("refreshLeft");
        QTest::addColumn<QString>("accessLeft");

        // The choices are stored as ints in the table and cast back in signOut.
        const int cancel = int(UserDialogs::SignOutFailureChoice::Cancel);
        const int retry = int(UserDialogs::SignOutFailureChoice::Retry);
        const int local = int(UserDialogs::SignOutFailureChoice::SignOutLocally);
        // The refresh token is revoked first, and an empty token sends no revocation. Each failure
        // shows one box: Retry resends from the failed token on, "sign out locally" clears both
        // tokens without sending the rest, and Cancel after a failed second revocation keeps the
        // access token and shows no login.
        QTest::newRow("both tokens: refresh first")
            << "r"
            << "a" << QList<int>{} << cancel << QStringList{"refresh_token=r", "access_token=a"} << 0 << 1 << ""
            << "";
        QTest::newRow("access token only")
            << ""
            << "a" << QList<int>{} << cancel << QStringList{"access_token=a"} << 0 << 1 << ""
            << "";
        QTest::newRow("no tokens") << ""
                                   << "" << QList<int>{} << cancel << QStringList{} << 0 << 1 << ""
                                   << "";
        QTest::newRow("first fails, retry")
            << "r"
            << "a" << QList<int>{0} << retry << QStringList{"refresh_token=r", "refresh_token=r", "access_token=a"} << 1
            << 1 << ""
            << "";
        QTest::newRow("first fails, sign out locally")
            << "r"
            << "a" << QList<int>{0} << local << QStringList{"refresh_token=r"} << 1 << 1 << ""
            << "";
        QTest::newRow("second fails, cancel")
            << "r"
            << "a" << QList<int>{1} << cancel << QStringList{"refresh_token=r", "access_token=a"} << 1 << 0 << ""
            << "a";
        QTest::newRow("second fails, retry sends the access token only")
            << "r"
            << "a" << QList<int>{1} << retry << QStringList{"refresh_token=r", "access_token=a", "access_token=a"} << 1
            << 1 << ""
            << "";
    }

    void signOut()
    {
        QFETCH(QString, refresh);
        QFETCH(QString, access);
        QFETCH(QList<int>, failing);
        QFETCH(int, answer);
        QFETCH(QStringList, revocations);
        QFETCH(int, boxes);
        QFETCH(int, signInShown);
        QFETCH(QString, refreshLeft);
        QFETCH(QString, accessLeft);

        RecordingDialogs dialogs;
        // This recorder answers every failure box with the choice of the row.
        dialogs.signOutAnswer = UserDialogs::SignOutFailureChoice(answer);
        Dashboard dashboard;
        const int signedIn = service.requestCount();
        // Signing in first gives the controller a live session, and its follow-up requests finish
        // before counting starts.
        signIn(QStringLiteral("signed-in"), QStringLiteral("refresh"));
        // Whatever the token asked for is in before the revocations are counted.
        QTRY_VERIFY(!service.requestsTo("/ws/api/v2/organizations", signedIn).isEmpty());
        QTRY_VERIFY(!service.requestsTo("/ws/api/v2/devices-detailed", signedIn).isEmpty());
        // The row's tokens replace the signed-in ones just before signOut.
        setSession(access, refresh, true);

        const int first = service.requestCount();
        int revocation = 0;
        // The counter goes up with each revocation, and indexes listed in failing get 503, so {1}
        // fails the second one.
        service.route("POST", "/ws/oauth/revoke", [&revocation, failing](const FakeService::Request &) {
            return FakeService::Reply(failing.contains(revocation++) ? 503 : 200);
        });
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        QSignalSpy signingOut(&dashboard, &Dashboard::isSigningOutChanged);

        dashboard.signOut();
        QVERIFY(signingOut.count() >= 1);
        // The first change of isSigningOut must carry true.
        QCOMPARE(signingOut.first().first().toBool(), true);
        // Only the revocations count: a request left by an earlier row, or asked for by the
        // controller on its own, may still come in meanwhile.
        const QByteArray revokePath("/ws/oauth/revoke");
        QTRY_COMPARE(service.requestsTo(revokePath, first).size(), revocations.size());
        QTRY_VERIFY(!dashboard.property("isSigningOut").toBool());
        QTRY_COMPARE(dialogs.shown.size(), boxes);
        QTRY_COMPARE(showLogin.count(), signInShown);
        QTest::qWait(100); // nothing more may follow

        QStringList sent;
        for (const FakeService::Request &request : service.requestsTo(revokePath, first)) {
            QCOMPARE(request.method, QByteArray("POST"));
            // Each revocation is a POST with client_id in the query and no Authorization header.
            QCOMPARE(request.query().queryItemValue(QStringLiteral("client_id")),
                     OXUserSession::instance()->clientId());
            QVERIFY(!request.hasHeader("Authorization"));
            sent << revoked(request);
        }
        QCOMPARE(sent, revocations);
        QCOMPARE(dialogs.shown.size(), boxes);
        if (boxes > 0)
            QCOMPARE(dialogs.shown.first(),
                     QStringLiteral("signOutFailed|Error occurred. Please try again.|Sign out locally"));
        QCOMPARE(showLogin.count(), signInShown);
        // Only the tokens named by the row may be left in the session; the others must be empty.
        QCOMPARE(OXUserSession::instance()->refreshTokenValue, refreshLeft);
        QCOMPARE(OXUserSession::instance()->accessToken, accessLeft);
    }

    void signOutBeforeAnyTokenFinishesAtOnce()
    {
        Dashboard dashboard;
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        QSignalSpy invalidated(OXUserSession::instance(), &OXUserSession::tokenInvalidated);
        const int before = service.requestCount();
        dashboard.signOut();
        QCOMPARE(showLogin.count(), 1);
        QCOMPARE(invalidated.count(), 1);
        QVERIFY(!dashboard.property("isSigningOut").toBool());
        QTest::qWait(50);
        QCOMPARE(service.requestCount(), before);
    }

    void checkForUpdatesAsksOnceAtATime()
    {
        // The macOS build asks for its installer; on Linux there is none to ask for.
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->os = PlatformProbe::OperatingSystem::Mac;
        // The guard clears the fake probe when the function leaves, including after a failed
        // check.
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        const auto restorePlatform = qScopeGuard([] { OXPlatformDetails::instance()->setProbe(nullptr); });
        // The service's answer waits: the window stays in its checking state.
        service.route("GET", "/ws/api/v2/components", FakeService::Reply::never());
        RecordingDialogs dialogs;
        Dashboard dashboard;
        QSignalSpy spinner(&dashboard, &Dashboard::showCheckUpdatesSpinner);
        const int beforeSignIn = service.requestCount();
        QTest::ignoreMessage(QtWarningMsg, "Check for updates needs a signed-in session");
        // Without a session, the check only warns: no spinner is shown, and no components request
        // is counted from beforeSignIn.
        dashboard.checkForUpdates();
        QCOMPARE(spinner.count(), 0);

        signIn(QStringLiteral("a"), QStringLiteral("r"));
        const QByteArray components("/ws/api/v2/components");
        QCOMPARE(service.requestsTo(components, beforeSignIn).size(), 0);
        QTest::ignoreMessage(QtDebugMsg, "Start request app latest version");
        // Both calls show the spinner, giving 2, but only one request goes out while the first is
        // pending, and it is still one after 50 ms.
        dashboard.checkForUpdates();
        dashboard.checkForUpdates();
        QCOMPARE(spinner.count(), 2);
        QTRY_COMPARE(service.requestsTo(components, beforeSignIn).size(), 1);
        const FakeService::Request request = service.requestsTo(components, beforeSignIn).first();
        // The codes query names the Mac component, and the request carries the signed-in token
        // "a".
        QCOMPARE(request.query().queryItemValue(QStringLiteral("codes")), QStringLiteral("ORVEX_DESKTOP_MAC"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer a"));
        QTest::qWait(50);
        QCOMPARE(service.requestsTo(components, beforeSignIn).size(), 1);

        // Closing the update window ends the check; the next one asks again.
        dashboard.checkForUpdatesSpinnerClosed();
        dashboard.checkForUpdates();
        // After the spinner was closed, the next check sends a second request.
        QTRY_COMPARE(service.requestsTo(components, beforeSignIn).size(), 2);
    }

    void aboutAsksTheSceneForThePopup()
    {
        Dashboard dashboard;
        QSignalSpy showAbout(&dashboard, &Dashboard::showAbout);
        // The about method only asks the scene for the popup through showAbout, once per call.
        dashboard.aboutOrvexDesktop();
        QCOMPARE(showAbout.count(), 1);
    }
};

// Builds a main with a GUI application, which primaryScreen in initTestCase needs.
QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
