/*
 * Drives a Dashboard against the shared OXUserSession and OXUserSettings singletons. Each test
 * builds its own Dashboard after preparing what it reads: the window size is taken from settings
 * at construction, while start reads the session and the minimize flag when it is called. cleanup
 * returns the session to signed out and clears the minimize flag after each test, and initTestCase
 * points the session at a local port once. BrowserStandIn captures http and https URLs so no real
 * browser opens.
 */
#include "OXUser.h"
#include "dashboard.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Plays the system browser: records every URL the program hands to the shell.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    // Only these two schemes are captured; a URL of any other scheme goes to the system's default
    // handling.
    BrowserStandIn()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserStandIn() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// Sets both tokens with an expiry one hour ahead when alive or one hour back otherwise, and zeroes
// lastRefreshMs.
void setSession(const QString &t_accessToken, const QString &t_refreshToken, bool t_alive)
{
    OXUserSession *session = OXUserSession::instance();
    session->accessToken = t_accessToken;
    session->refreshTokenValue = t_refreshToken;
    session->tokenExpiry = QDateTime::currentDateTime().addSecs(t_alive ? 3600 : -3600);
    session->lastRefreshMs = 0;
}

} // namespace

class TestDashboard : public QObject
{
    Q_OBJECT

    int availableWidth = 0;
    // Available screen area in pixels, read once. The expected window sizes are computed from it,
    // so the tests hold on any screen.
    int availableHeight = 0;

private Q_SLOTS:
    void initTestCase()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        availableWidth = available.width();
        availableHeight = available.height();
        // A screen area of 100 pixels or less in either direction is rejected before any size test
        // runs.
        QVERIFY(availableWidth > 100 && availableHeight > 100);
        // Nothing in these tests may reach a real service.
        OXUserSession::instance()->setEnvironment(QStringLiteral("http://127.0.0.1:9"), false);
    }

    void cleanup()
    {
        // Runs after every test function, so the next test starts signed out and not minimized.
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

        // Worked example with 1000 pixels available: nothing stored gives 500, a stored 3000 gives
        // 800, 1000 stays 1000, and 250 stays 250.
        QTest::newRow("nothing stored: half") << QVariant() << QVariant() << 0.5 << 0.5;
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
            if (!part.isValid())
                return part;
            const double value = part.toDouble() * available;
            return part.type() == QVariant::String ? QVariant(QString::number(int(value))) : QVariant(int(value));
        };
        OXUserSettings *settings = OXUserSettings::instance();
        const QString ui = QStringLiteral("UI");
        // Both keys are removed first, so a value from an earlier row cannot stand in for "nothing
        // stored".
        settings->remove(ui, QStringLiteral("windowWidth"));
        settings->remove(ui, QStringLiteral("windowHeight"));
        if (storedWidth.isValid())
            settings->setValue(ui, QStringLiteral("windowWidth"), pixels(storedWidth, availableWidth));
        if (storedHeight.isValid())
            settings->setValue(ui, QStringLiteral("windowHeight"), pixels(storedHeight, availableHeight));

        Dashboard dashboard;
        // The default half rounds; 80 % is cut off; stored values were whole already.
        const auto expected = [](double part, int available) {
            // With 1367 available, the default half is qRound(683.5) = 684, while 80 % is 1093.6
            // cut to 1093.
            return part == 0.5 ? qRound(available * part) : int(available * part);
        };
        const int width = expected(widthPart, availableWidth);
        const int height = expected(heightPart, availableHeight);
        QCOMPARE(dashboard.getWindowWidth(), width);
        QCOMPARE(dashboard.getWindowHeight(), height);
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
        // Text and numbers are both accepted. Halves round away from zero, non-numbers and nan
        // give 0, and a huge value is clamped like any oversize value to 80 % of the width.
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
        // Each row overwrites the same key, so no earlier row's value survives.
        OXUserSettings::instance()->setValue(QStringLiteral("UI"), QStringLiteral("windowWidth"), stored);
        Dashboard dashboard;
        QCOMPARE(dashboard.getWindowWidth(), clamped ? int(availableWidth * 0.8) : width);
    }

    void resizingStoresTheSize()
    {
        Dashboard dashboard;
        QSignalSpy widthChanged(&dashboard, &Dashboard::windowWidthChanged);
        // setProperty returns true only for a writable property. Writing through it emits the
        // change signal once and stores the width in settings.
        QVERIFY(dashboard.setProperty("windowWidth", 333));
        QCOMPARE(widthChanged.count(), 1);
        QCOMPARE(OXUserSettings::instance()->value(QStringLiteral("UI"), QStringLiteral("windowWidth"), 0).toInt(), 333);
        // Setting the width already held emits nothing more.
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

        // The minimize flag gives closeAll whatever the session holds. Without a refresh token the
        // login is shown even with a live access token. With both tokens the main window opens
        // whether or not the token has expired, and the log line tells which case it was.
        QTest::newRow("signed out") << "" << "" << false << false << "showLogin" << "";
        QTest::newRow("signed out, minimized") << "" << "" << false << true << "closeAll" << "";
        QTest::newRow("no refresh token") << "access" << "" << true << false << "showLogin" << "";
        QTest::newRow("alive") << "access" << "refresh" << true << false << "showMainWindow" << "Token is alive";
        QTest::newRow("alive, minimized") << "access" << "refresh" << true << true << "closeAll" << "Token is alive";
        QTest::newRow("expired") << "access" << "refresh" << false << false << "showMainWindow" << "Token is expired";
        QTest::newRow("expired, minimized") << "access" << "refresh" << false << true << "closeAll"
                                            << "Token is expired";
    }

    void start()
    {
        QFETCH(QString, accessToken);
        QFETCH(QString, refreshToken);
        QFETCH(bool, alive);
        QFETCH(bool, minimized);
        QFETCH(QString, shown);
        QFETCH(QString, logged);

        // The Dashboard is built before the session is set, so start must read the session at call
        // time.
        Dashboard dashboard;
        setSession(accessToken, refreshToken, alive);
        OXUserSettings::instance()->setIsOpenMinimizedAtStart(minimized);
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        QSignalSpy showMainWindow(&dashboard, &Dashboard::showMainWindow);
        QSignalSpy closeAll(&dashboard, &Dashboard::closeAll);
        // ignoreMessage also makes the row fail if that debug line is never printed.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(logged));

        dashboard.start();

        // Exactly one of the three signals fires, once.
        QCOMPARE(showLogin.count(), shown == QLatin1String("showLogin") ? 1 : 0);
        QCOMPARE(showMainWindow.count(), shown == QLatin1String("showMainWindow") ? 1 : 0);
        QCOMPARE(closeAll.count(), shown == QLatin1String("closeAll") ? 1 : 0);
    }

    void authorizationFailureShowsTheTextWithSignIn()
    {
        Dashboard dashboard;
        QSignalSpy errorChanged(&dashboard, &Dashboard::errorMessageChanged);
        QTest::ignoreMessage(QtWarningMsg, "Error: \"Access denied\"");
        // The session's signal is emitted directly. The dashboard logs it as a warning, takes the
        // text and shows the sign-in button.
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("Access denied"));
        QCOMPARE(dashboard.getErrorMessage(), QStringLiteral("Access denied"));
        QVERIFY(dashboard.getIsSignInButtonVisible());
        QCOMPARE(errorChanged.count(), 1);

        // The same text again notifies nothing new; clearing it hides the button.
        QTest::ignoreMessage(QtWarningMsg, "Error: \"Access denied\"");
        // The same text is logged again but causes no second change signal.
        dashboard.setErrorMessage(QStringLiteral("Access denied"));
        QCOMPARE(errorChanged.count(), 1);
        // Clearing the text emits a change and hides the sign-in button.
        dashboard.setErrorMessage(QString());
        QCOMPARE(errorChanged.count(), 2);
        QVERIFY(!dashboard.getIsSignInButtonVisible());
    }

    void openOrvexDashboardOpensTheEnvironment_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("isProd");
        QTest::addColumn<QUrl>("url");
        // A bare built-in host with isProd set opens with an https prefix; a custom URL opens as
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
        // The local environment is restored before the comparison, so a failure here does not
        // leave the session pointing at a real host.
        OXUserSession::instance()->setEnvironment(QStringLiteral("http://127.0.0.1:9"), false);
        QCOMPARE(browser.opened, QList<QUrl>{url});
    }

    void profileNamesTheUser_data()
    {
        QTest::addColumn<QByteArray>("profile"); // empty: no profile at all
        QTest::addColumn<QString>("userType");
        QTest::addColumn<int>("userId");
        QTest::newRow("technician") << QByteArray(R"({"id": 42, "userType": "TECHNICIAN"})") << "TECHNICIAN" << 42;
        QTest::newRow("end user") << QByteArray(R"({"id": 7, "userType": "END_USER"})") << "END_USER" << 7;
        QTest::newRow("no user type") << QByteArray(R"({"id": 8})") << "" << 8;
        // With no profile the stored id 5 is kept, but the user type still ends up empty.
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
            // A null pointer stands for a profile that never arrived.
            dashboard.onUserProfileReceived(nullptr);
        } else {
            Orvex::OXUser user;
            user.loadJsonObject(QJsonDocument::fromJson(profile).object());
            dashboard.onUserProfileReceived(&user);
        }
        QCOMPARE(session->userType, userType);
        QVERIFY(!session->userType.isNull() || userType.isEmpty());
        QCOMPARE(session->userId, userId);
    }

    void aboutAsksTheSceneForThePopup()
    {
        Dashboard dashboard;
        QSignalSpy showAbout(&dashboard, &Dashboard::showAbout);
        // aboutOrvexDesktop only asks the scene for the popup through showAbout.
        dashboard.aboutOrvexDesktop();
        QCOMPARE(showAbout.count(), 1);
    }
};

// Creates a GUI application, which primaryScreen in initTestCase needs. The moc include supplies
// the meta-object code for the classes defined in this .cpp.
QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
