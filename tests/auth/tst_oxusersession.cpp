/*
 * Tests the OXUserSession singleton: how environment changes restart the crash reporter, how URLs
 * and the client id are chosen per environment, refresh-token throttling, session validity and
 * token expiry, and how tokens are stored in settings and the keychain. initTestCase installs a
 * fake clock once, so each test sets the time through nowMs. init resets the in-memory token state
 * before every test. LogCapture records log output so tests can check exact messages and their
 * order, and storedCrashEvents reads the reporter's locally stored events. Slots run in order on
 * one shared instance, and the first slot relies on the environment still being empty.
 */
#include "crasheventreader.h"
#include "crashreporter.h"
#include "keychainreader.h"
#include "logcapture.h"
#include "orvexconfig.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {
// 2024-05-01 12:00:00 UTC
constexpr qint64 baseMs = 1714564800000;
} // namespace

// Qt Test creates one object of this class for the whole run, so these fields and the session's
// state carry over from slot to slot.
class TestOXUserSession : public QObject
{
    Q_OBJECT

    qint64 nowMs = baseMs;
    // Points at the process-wide singleton, so anything a test changes persists into later tests
    // unless init or the test itself puts it back.
    OXUserSession *session = OXUserSession::instance();

    // Changes only what the session's clock reads; nothing else advances, so time-dependent
    // results move in exact, chosen steps.
    void setNow(qint64 t_ms) { nowMs = t_ms; }

    // Reads a persisted value from the "Session" group; an absent key gives an invalid QVariant,
    // which is how tests detect that a key was removed.
    QVariant sessionSetting(const QString &key) const
    {
        return OXUserSettings::instance()->value("Session", key, QVariant());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before any session call, so every message the session logs during the run is
        // captured.
        LogCapture::install();
        // The session calls this lambda whenever it needs the current time, so canRefreshToken,
        // isTokenAlive and saveSession's expiry all follow setNow.
        session->setClock([this] { return nowMs; });
    }

    // Runs before every test function and before every data row, so rows never inherit token state
    // from one another.
    void init()
    {
        setNow(baseMs);
        session->accessToken.clear();
        session->refreshTokenValue.clear();
        session->tokenType.clear();
        // Zero means no refresh has been attempted; the "never tried" row shows this passes the
        // 10000 ms gap check.
        session->lastRefreshMs = 0;
        // With isRefreshing false, saveSession behaves as a sign-in, which clears a missing
        // refresh_token instead of keeping the old one.
        session->isRefreshing = false;
    }

    // Must run first: the session starts with no environment.
    void emptyEnvironmentAtStartStartsNoReporter()
    {
        LogCapture::clear();
        // An empty environment is ignored even with isProd true: no reporter start, no log line,
        // and isProd keeps its initial false.
        session->setEnvironment(QString(), true);
        QVERIFY(!CrashReporter::instance()->isRunning());
        QVERIFY(LogCapture::messages().isEmpty());
        QCOMPARE(session->isProd, false);
    }

    void environmentChangeRestartsReporter()
    {
        LogCapture::clear();
        // The first real environment switches isProd on and starts the reporter with options fixed
        // at that moment.
        session->setEnvironment("eu.example.com", true);
        QCOMPARE(session->environment, QString("eu.example.com"));
        QVERIFY(session->isProd);
        QVERIFY(CrashReporter::instance()->isRunning());
        const CrashReporterOptions options = CrashReporter::instance()->options();
        QCOMPARE(options.environment, QString("eu.example.com"));
        // The test run keeps reports on this machine (tests/support/isolated-run).
        QCOMPARE(options.dsn, qEnvironmentVariable("ORVEXDESKTOP_CRASH_REPORT_DSN"));
        QCOMPARE(options.release, QString("0.1.237"));
        QVERIFY(options.debug);
        // The reporter's database lives in a fixed folder under the app-local data location;
        // failedReporterStartIsLogged blocks this same path.
        QCOMPARE(options.databasePath,
                 QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/.sentry.native");
        const QStringList messages = LogCapture::messages();
        // indexOf returns -1 for a missing message, so these checks confirm both presence and
        // order: set message, then version, then successful init.
        const int set = messages.indexOf("Set environment \"eu.example.com\" , isProd = true");
        QVERIFY2(set >= 0, qPrintable(messages.join('\n')));
        QVERIFY(messages.indexOf("[SENTRY] version 0.6.6") > set);
        QVERIFY(messages.indexOf("[SENTRY] init successfully") > messages.indexOf("[SENTRY] version 0.6.6"));

        // Reports carry the values of the moment of the start.
        CrashReporter::instance()->captureEvent({{"message", "first"}});
        // storedCrashEvents reads the reporter's local store; last() is the event just captured.
        QJsonObject event = storedCrashEvents().last();
        QCOMPARE(event.value("environment").toString(), QString("eu.example.com"));
        // The user block is a snapshot taken at start: no profile is set yet, so userId is 0 and
        // userType is empty.
        QCOMPARE(event.value("user").toObject(), (QJsonObject{{"userId", 0}, {"userType", ""}}));
        QCOMPARE(event.value("tags").toObject().value("os").toString(), QSysInfo::productType());
        const QJsonObject os = event.value("extra").toObject().value("OS").toObject();
        QCOMPARE(os.value("productName").toString(), QSysInfo::prettyProductName());
        QCOMPARE(os.value("productType").toString(), QSysInfo::productType());
        QCOMPARE(os.value("productVersion").toString(), QSysInfo::productVersion());
        QCOMPARE(os.value("currentCpuArchitecture").toString(), QSysInfo::currentCpuArchitecture());
        QCOMPARE(os.value("buildCpuArchitecture").toString(), QSysInfo::buildCpuArchitecture());

        // The profile's values reach reports only after the next real change.
        session->userId = 42;
        session->userType = "TECHNICIAN";
        LogCapture::clear();
        // Differs only in letter case, so it counts as the same environment: nothing is logged,
        // the stored lowercase spelling and isProd stay, and the reporter is not restarted.
        session->setEnvironment("EU.EXAMPLE.COM", false);
        QVERIFY(LogCapture::messages().isEmpty());
        QCOMPARE(session->environment, QString("eu.example.com"));
        QVERIFY(session->isProd);
        CrashReporter::instance()->captureEvent({{"message", "second"}});
        // Without a restart, the event still carries the start-time user even though userId is now
        // 42.
        QCOMPARE(storedCrashEvents().last().value("user").toObject().value("userId").toInt(), 0);

        // A real change restarts the reporter, which takes the current profile (42, TECHNICIAN);
        // the environment is stored exactly as given.
        session->setEnvironment("http://127.0.0.1:8080", false);
        CrashReporter::instance()->captureEvent({{"message", "third"}});
        event = storedCrashEvents().last();
        QCOMPARE(event.value("environment").toString(), QString("http://127.0.0.1:8080"));
        QCOMPARE(event.value("user").toObject(), (QJsonObject{{"userId", 42}, {"userType", "TECHNICIAN"}}));
        // Reset the profile so later restarts snapshot the default user again.
        session->userId = 0;
        session->userType = "";
    }

    // A plain file placed where the database folder belongs keeps the reporter from creating that
    // folder, so it cannot start.
    void failedReporterStartIsLogged()
    {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/.sentry.native";
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogCapture::clear();
        session->setEnvironment("blocked.example.com", true);
        // At least the set message, the version line and the error are expected.
        QVERIFY(LogCapture::entries().size() >= 3);
        bool warned = false;
        for (const LogCapture::Entry &entry : LogCapture::entries())
            warned = warned || (entry.type == QtWarningMsg && entry.message == "[SENTRY] init with error");
        QVERIFY(warned);
        QVERIFY(!CrashReporter::instance()->isRunning());
        // Remove the blocker and restart at the usual environment, so later tests find the
        // reporter running.
        QVERIFY(QFile::remove(folder));
        session->setEnvironment("eu.example.com", true);
        QVERIFY(CrashReporter::instance()->isRunning());
    }

    // A replacement endpoint is accepted only when it is empty or its host is the loopback address
    // or localhost; any other value leaves the build's endpoint in place.
    void reportingEndpointReplacedOnlyByOneOnThisMachine_data()
    {
        // The endpoint compiled into the build, expected whenever the replacement is unset or
        // refused.
        const QString built = QString::fromUtf8(OrvexConfig::crashReportDsn);
        const QString loopback = "http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1234567";
        const QString localhost = "https://0123456789abcdef0123456789abcdef@localhost/1234567";
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not set") << false << QString() << built;
        // An empty replacement is taken as is, giving an empty endpoint, so reports stay on this
        // machine.
        QTest::newRow("empty: reports kept, not sent") << true << QString("") << QString("");
        QTest::newRow("loopback address") << true << loopback << loopback;
        QTest::newRow("localhost") << true << localhost << localhost;
        QTest::newRow("another host") << true
                                      << QString("https://0123456789abcdef0123456789abcdef@reports.example.net/1234567")
                                      << built;
        // The loopback address appears only in the user-info part here; the host is remote, so the
        // value is refused.
        QTest::newRow("loopback address as the key")
            << true << QString("https://127.0.0.1@reports.example.net/1234567") << built;
        // Plain http is accepted for a loopback host but not for another host.
        QTest::newRow("plain http elsewhere")
            << true << QString("http://0123456789abcdef0123456789abcdef@reports.example.net/1234567") << built;
    }

    void reportingEndpointReplacedOnlyByOneOnThisMachine()
    {
        QFETCH(bool, set);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        const char *const name = "ORVEXDESKTOP_CRASH_REPORT_DSN";
        // The previous value is saved so the process environment can be put back whatever the row
        // sets.
        const bool wasSet = qEnvironmentVariableIsSet(name);
        const QByteArray before = qgetenv(name);
        if (set)
            qputenv(name, replacement.toUtf8());
        else
            qunsetenv(name);
        // Nothing waits that the build's endpoint could receive.
        removeStoredCrashEvents();
        LogCapture::clear();
        // A static counter gives each row a new environment name, so the call is a real change; a
        // repeated name would log nothing and keep the old options.
        static int restarts = 0;
        session->setEnvironment(QStringLiteral("endpoint%1.example.com").arg(++restarts), true);
        // Options and the warning are captured before the variable is restored, because the
        // restart below replaces both.
        const CrashReporterOptions options = CrashReporter::instance()->options();
        const bool warned = LogCapture::contains("ignored: it must name this machine");
        if (wasSet)
            qputenv(name, before);
        else
            qunsetenv(name);
        // Restarting before the comparisons matters: a failing QCOMPARE returns at once and would
        // otherwise leave the reporter on the row's endpoint.
        session->setEnvironment("eu.example.com", true);
        QCOMPARE(options.dsn, expected);
        // A warning is expected only when a non-empty replacement was refused; for example
        // "another host" gives true, true and built ≠ replacement, so warned must be true.
        QCOMPARE(warned, set && !replacement.isEmpty() && expected != replacement);
    }

    void urlsByEnvironmentKind_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("isProd");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("apiBasePath");
        QTest::addColumn<QString>("oauthPath");
        QTest::addColumn<QString>("clientId");
        const QString builtin = OrvexConfig::oauthClientIdBuiltin();
        const QString custom = OrvexConfig::oauthClientIdCustom();
        QTest::newRow("built-in host") << "app.example.com" << true << "https://app.example.com"
                                       << ""
                                       << "/oauth" << builtin;
        QTest::newRow("custom URL") << "http://127.0.0.1:4000" << false << "http://127.0.0.1:4000"
                                    << "/ws/api"
                                    << "/ws/oauth" << custom;
        QTest::newRow("custom host") << "my.example.com" << false << "https://my.example.com"
                                     << "/ws/api"
                                     << "/ws/oauth" << custom;
        QTest::newRow("scheme in capitals is no URL")
            << "HTTPS://x.example.com" << true << "https://HTTPS://x.example.com"
            << ""
            << "/oauth" << builtin;
        // The check only looks at the first four characters, so this bare host counts as a URL and
        // gets no scheme.
        QTest::newRow("host beginning with http") << "httpbin.example.com" << true << "httpbin.example.com"
                                                  << ""
                                                  << "/oauth" << builtin;
        // The base URL is used as given; the trailing slash is not removed.
        QTest::newRow("trailing slash kept") << "https://x.example.com/" << false << "https://x.example.com/"
                                             << "/ws/api"
                                             << "/ws/oauth" << custom;
    }

    void urlsByEnvironmentKind()
    {
        QFETCH(QString, environment);
        QFETCH(bool, isProd);
        // The fields are set directly, without setEnvironment, so no reporter restart happens; the
        // old values are restored afterwards.
        const QString oldEnvironment = session->environment;
        const bool oldIsProd = session->isProd;
        session->environment = environment;
        session->isProd = isProd;
        QTEST(session->baseUrl(), "baseUrl");
        QTEST(session->apiBasePath(), "apiBasePath");
        QTEST(session->oauthPath(), "oauthPath");
        QTEST(session->clientId(), "clientId");
        session->environment = oldEnvironment;
        session->isProd = oldIsProd;
    }

    void authorizationValue()
    {
        // The value is the type, a space, then the token; with both empty, only the space remains.
        QCOMPARE(session->authorizationValue(), QString(" "));
        session->tokenType = "Bearer";
        // setToken sets the access token that authorizationValue reads.
        session->setToken("abc");
        QCOMPARE(session->authorizationValue(), QString("Bearer abc"));
    }

    // A refresh is allowed only with a non-empty refresh token and more than 10000 ms since
    // lastRefreshMs; zero for "never tried" makes the gap the whole clock value.
    void canRefreshToken_data()
    {
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<qint64>("lastRefreshMs");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<bool>("can");
        // The gap must be strictly greater, so exactly 10000 ms is refused and 10001 ms is
        // allowed.
        QTest::newRow("exactly 10000 ms after an attempt") << "r" << baseMs << baseMs + 10000 << false;
        QTest::newRow("10001 ms after an attempt") << "r" << baseMs << baseMs + 10001 << true;
        QTest::newRow("right after the attempt") << "r" << baseMs << baseMs << false;
        QTest::newRow("never tried") << "r" << qint64(0) << baseMs << true;
        QTest::newRow("no refresh token") << "" << qint64(0) << baseMs << false;
    }

    void canRefreshToken()
    {
        QFETCH(QString, refreshToken);
        QFETCH(qint64, lastRefreshMs);
        // This local nowMs hides the member; setNow below writes the member the clock reads.
        QFETCH(qint64, nowMs);
        QFETCH(bool, can);
        session->refreshTokenValue = refreshToken;
        session->lastRefreshMs = lastRefreshMs;
        setNow(nowMs);
        LogCapture::clear();
        QCOMPARE(session->canRefreshToken(), can);
        // Each call logs exactly one line giving its verdict.
        QCOMPARE(LogCapture::messages(), QStringList{can ? "App can refresh token" : "App can't refresh token"});
    }

    // An empty access token makes the session invalid right away, without consulting
    // canRefreshToken. Otherwise the result is the inverse of canRefreshToken, and a refusal logs
    // "Refresh token is empty" even when only the throttle blocked it.
    void isSessionInvalid_data()
    {
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<qint64>("lastRefreshMs");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("no access token") << ""
                                         << "r" << qint64(0) << true
                                         << QStringList{"Session is invalid. Saved token is empty"};
        QTest::newRow("both tokens") << "a"
                                     << "r" << qint64(0) << false << QStringList{"App can refresh token"};
        QTest::newRow("no refresh token")
            << "a"
            << "" << qint64(0) << true
            << QStringList{"App can't refresh token", "Session is invalid. Refresh token is empty"};
        // lastRefreshMs is baseMs − 10000 and now is baseMs, a gap of exactly 10000, which is not
        // enough, so a present refresh token still reads as "empty".
        QTest::newRow("both tokens, refresh just tried")
            << "a"
            << "r" << baseMs - 10000 << true
            << QStringList{"App can't refresh token", "Session is invalid. Refresh token is empty"};
    }

    void isSessionInvalid()
    {
        QFETCH(QString, accessToken);
        QFETCH(QString, refreshToken);
        QFETCH(qint64, lastRefreshMs);
        session->accessToken = accessToken;
        session->refreshTokenValue = refreshToken;
        session->lastRefreshMs = lastRefreshMs;
        // The expiry plays no part.
        session->tokenExpiry = QDateTime::fromMSecsSinceEpoch(baseMs - 1);
        LogCapture::clear();
        QTEST(session->isSessionInvalid(), "invalid");
        QTEST(LogCapture::messages(), "log");
    }

    // An empty access token means not alive even with a future expiry; otherwise alive while now ≤
    // expiry, so 5000 passes and 5001 fails.
    void isTokenAlive()
    {
        session->tokenExpiry = QDateTime::fromMSecsSinceEpoch(baseMs + 5000);
        QVERIFY(!session->isTokenAlive());
        session->accessToken = "a";
        setNow(baseMs + 4999);
        QVERIFY(session->isTokenAlive());
        setNow(baseMs + 5000);
        QVERIFY(session->isTokenAlive());
        setNow(baseMs + 5001);
        QVERIFY(!session->isTokenAlive());
    }

    // expires_in may be a number or numeric text; if it is absent or not numeric, the lifetime is
    // 0 and expiry equals now. A missing token_type keeps the in-memory type but stores an empty
    // one. A missing refresh_token is cleared on sign-in and kept during a refresh.
    void saveSession_data()
    {
        QTest::addColumn<QVariantMap>("response");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<QString>("tokenType");
        QTest::addColumn<QString>("storedTokenType");
        QTest::addColumn<qint64>("lifetime");
        // The "+/=%" characters check that tokens are stored unchanged, with no URL encoding or
        // decoding.
        QTest::newRow("full response") << QVariantMap{{"access_token", "acc+/=%"},
                                                      {"refresh_token", "ref+/=%"},
                                                      {"token_type", "Bearer"},
                                                      {"expires_in", 3600}}
                                       << false << "acc+/=%"
                                       << "ref+/=%"
                                       << "Bearer"
                                       << "Bearer" << qint64(3600);
        QTest::newRow("lifetime as text (form-encoded reply)") << QVariantMap{{"access_token", "a"},
                                                                              {"refresh_token", "r"},
                                                                              {"token_type", "bearer"},
                                                                              {"expires_in", "120"}}
                                                               << false << "a"
                                                               << "r"
                                                               << "bearer"
                                                               << "bearer" << qint64(120);
        QTest::newRow("without expires_in")
            << QVariantMap{{"access_token", "a"}, {"refresh_token", "r"}, {"token_type", "Bearer"}} << false << "a"
            << "r"
            << "Bearer"
            << "Bearer" << qint64(0);
        QTest::newRow("expires_in not a number") << QVariantMap{{"access_token", "a"},
                                                                {"refresh_token", "r"},
                                                                {"token_type", "Bearer"},
                                                                {"expires_in", "soon"}}
                                                 << false << "a"
                                                 << "r"
                                                 << "Bearer"
                                                 << "Bearer" << qint64(0);
        QTest::newRow("without token_type keeps the previous one in memory")
            << QVariantMap{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 60}} << false << "a"
            << "r"
            << "previous"
            << "" << qint64(60);
        QTest::newRow("sign-in without refresh_token")
            << QVariantMap{{"access_token", "a"}, {"token_type", "Bearer"}, {"expires_in", 60}} << false << "a"
            << ""
            << "Bearer"
            << "Bearer" << qint64(60);
        QTest::newRow("refresh without refresh_token keeps the old one")
            << QVariantMap{{"access_token", "a2"}, {"token_type", "Bearer"}, {"expires_in", 60}} << true << "a2"
            << "old+refresh"
            << "Bearer"
            << "Bearer" << qint64(60);
        QTest::newRow("refresh with a new refresh_token") << QVariantMap{{"access_token", "a2"},
                                                                         {"refresh_token", "new"},
                                                                         {"token_type", "Bearer"},
                                                                         {"expires_in", 60}}
                                                          << true << "a2"
                                                          << "new"
                                                          << "Bearer"
                                                          << "Bearer" << qint64(60);
    }

    void saveSession()
    {
        QFETCH(QVariantMap, response);
        QFETCH(bool, refreshing);
        QFETCH(QString, accessToken);
        QFETCH(QString, refreshToken);
        QFETCH(QString, tokenType);
        QFETCH(QString, storedTokenType);
        QFETCH(qint64, lifetime);
        // These preset values show which fields a response replaces and which it keeps.
        session->tokenType = "previous";
        session->refreshTokenValue = "old+refresh";
        session->isRefreshing = refreshing;
        LogCapture::clear();
        session->saveSession(response);

        QCOMPARE(session->accessToken, accessToken);
        QCOMPARE(session->refreshTokenValue, refreshToken);
        QCOMPARE(session->tokenType, tokenType);
        // Expiry is now plus the lifetime in milliseconds; for 3600 s that is baseMs + 3600000.
        QCOMPARE(session->tokenExpiry, QDateTime::fromMSecsSinceEpoch(baseMs + lifetime * 1000));
        QCOMPARE(sessionSetting("token_type").toString(), storedTokenType);
        // The stored expires_in is an absolute time in epoch seconds: baseMs / 1000 + lifetime.
        QCOMPARE(sessionSetting("expires_in").toLongLong(), baseMs / 1000 + lifetime);
        // readKeychainEntry returns found = false plus error text on failure; QVERIFY2 prints that
        // text.
        const KeychainEntry token = readKeychainEntry(OXUserSession::tokenKey());
        QVERIFY2(token.found, qPrintable(token.error));
        QCOMPARE(token.value, accessToken);
        const KeychainEntry refresh = readKeychainEntry(OXUserSession::refreshTokenKey());
        QVERIFY2(refresh.found, qPrintable(refresh.error));
        QCOMPARE(refresh.value, refreshToken);
        QCOMPARE(LogCapture::messages().last(), QString("Token saved"));
        // With lifetime 0 the expiry equals now, which still counts as alive; one millisecond
        // later it does not.
        if (lifetime == 0) {
            QVERIFY(session->isTokenAlive());
            setNow(baseMs + 1);
            QVERIFY(!session->isTokenAlive());
        }
    }

    // A response with an empty access_token is dropped whole: only "Token is empty" is logged and
    // neither memory, settings nor keychain change.
    void responseWithoutAccessTokenChangesNothing()
    {
        session->saveSession(
            {{"access_token", "kept"}, {"refresh_token", "kept-r"}, {"token_type", "Bearer"}, {"expires_in", 60}});
        const QDateTime expiry = session->tokenExpiry;
        // Time moves on, so any recomputed expiry would differ from the saved one.
        setNow(baseMs + 1000);
        LogCapture::clear();
        session->saveSession(
            {{"access_token", ""}, {"refresh_token", "other"}, {"token_type", "mac"}, {"expires_in", 5}});
        QCOMPARE(LogCapture::messages(), QStringList{"Token is empty"});
        QCOMPARE(session->accessToken, QString("kept"));
        QCOMPARE(session->refreshTokenValue, QString("kept-r"));
        QCOMPARE(session->tokenType, QString("Bearer"));
        QCOMPARE(session->tokenExpiry, expiry);
        QCOMPARE(sessionSetting("token_type").toString(), QString("Bearer"));
        QCOMPARE(readKeychainEntry(OXUserSession::tokenKey()).value, QString("kept"));
    }

    // clearToken removes the access token from memory, settings and keychain, sets expiry to now
    // and the stored expires_in to 0, and emits tokenInvalidated once, after the token is already
    // empty.
    void clearToken()
    {
        session->saveSession(
            {{"access_token", "a"}, {"refresh_token", "r"}, {"token_type", "Bearer"}, {"expires_in", 60}});
        // An older plaintext value in settings, to show that clearToken removes it too.
        OXUserSettings::instance()->setValue("Session", "token", "legacy");
        setNow(baseMs + 7000);
        QSignalSpy invalidated(session, &OXUserSession::tokenInvalidated);
        bool clearedWhenEmitted = false;
        // The lambda records the state at the moment of emission, showing the token is cleared
        // before the signal fires.
        connect(session, &OXUserSession::tokenInvalidated, this,
                [&] { clearedWhenEmitted = session->accessToken.isEmpty(); });
        LogCapture::clear();
        session->clearToken();
        // Disconnected because the lambda captures locals by reference and would otherwise run
        // after this function returns, in later tests.
        disconnect(session, &OXUserSession::tokenInvalidated, this, nullptr);

        QCOMPARE(invalidated.count(), 1);
        QVERIFY(clearedWhenEmitted);
        QCOMPARE(session->accessToken, QString());
        QCOMPARE(session->tokenExpiry, QDateTime::fromMSecsSinceEpoch(baseMs + 7000));
        QVERIFY(!sessionSetting("token").isValid());
        QCOMPARE(sessionSetting("expires_in").toLongLong(), qint64(0));
        QCOMPARE(sessionSetting("token_type").toString(), QString("Bearer"));
        QCOMPARE(session->tokenType, QString("Bearer"));
        QVERIFY(!readKeychainEntry(OXUserSession::tokenKey()).found);
        // The refresh token is not touched.
        QCOMPARE(session->refreshTokenValue, QString("r"));
        QCOMPARE(readKeychainEntry(OXUserSession::refreshTokenKey()).value, QString("r"));
        QCOMPARE(LogCapture::messages(), (QStringList{"Start clear session", "Key removed successfully in keychain",
                                                      "Set token", "End clear session"}));
    }

    // clearRefreshToken removes the refresh token from memory, settings and keychain without
    // emitting tokenInvalidated, and leaves the access token alone.
    void clearRefreshToken()
    {
        session->saveSession(
            {{"access_token", "a"}, {"refresh_token", "r+1"}, {"token_type", "Bearer"}, {"expires_in", 60}});
        // An older plaintext value that clearRefreshToken must also remove.
        OXUserSettings::instance()->setValue("Session", "refresh_token", "legacy");
        QSignalSpy invalidated(session, &OXUserSession::tokenInvalidated);
        session->clearRefreshToken();
        QCOMPARE(invalidated.count(), 0);
        QCOMPARE(session->refreshTokenValue, QString());
        QCOMPARE(session->accessToken, QString("a"));
        QVERIFY(!sessionSetting("refresh_token").isValid());
        QVERIFY(!readKeychainEntry(OXUserSession::refreshTokenKey()).found);
        QVERIFY(readKeychainEntry(OXUserSession::tokenKey()).found);
        // With no refresh token, canRefreshToken fails, so a session holding a valid access token
        // is still reported invalid.
        QVERIFY(session->isSessionInvalid());
    }

    // Drives sign-in, refresh, both checks, a reporter restart, an event capture and both clears
    // with recognizable token values, then scans every log message and stored event for any of
    // them.
    void secretsNeverReachLogsOrReports()
    {
        const QStringList secrets{"SECRET-access-7d1f", "SECRET-refresh-93ab", "SECRET-access-2nd",
                                  "SECRET-refresh-2nd"};
        removeStoredCrashEvents();
        LogCapture::clear();
        session->isRefreshing = false;
        session->saveSession({{"access_token", secrets[0]},
                              {"refresh_token", secrets[1]},
                              {"token_type", "Bearer"},
                              {"expires_in", 60}});
        session->isRefreshing = true;
        session->saveSession({{"access_token", secrets[2]},
                              {"refresh_token", secrets[3]},
                              {"token_type", "Bearer"},
                              {"expires_in", 60}});
        session->isTokenAlive();
        session->isSessionInvalid();
        // The restart happens while tokens are held, so any session data the reporter takes at
        // start would be scanned too.
        session->setEnvironment("other.example.com", true);
        CrashReporter::instance()->captureEvent({{"message", "after sign-in"}});
        session->clearToken();
        session->clearRefreshToken();
        // Confirms the calls ran with logging active, so the absence of secrets is not just an
        // empty log.
        QVERIFY(LogCapture::messages().contains("Token saved"));
        QVERIFY(LogCapture::messages().contains("End clear session"));
        for (const QString &secret : secrets) {
            QVERIFY2(!LogCapture::contains(secret), qPrintable(secret));
            for (const QJsonObject &event : storedCrashEvents())
                QVERIFY(!QJsonDocument(event).toJson().contains(secret.toUtf8()));
        }
        // Without at least one stored event, the inner loop would pass without checking anything.
        QVERIFY(!storedCrashEvents().isEmpty());
    }
};

// Runs with a QCoreApplication and no GUI, executing the private slots in the order they are
// declared.
QTEST_GUILESS_MAIN(TestOXUserSession)
#include "tst_oxusersession.moc"
