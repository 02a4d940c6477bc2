/*
 * Drives Login against the real user-settings and user-session singletons. It checks the
 * environment selected at construction, how QA mode rebuilds the environment model, the click
 * timing that toggles QA mode, the checks and storage for custom environments, row selection, and
 * the loading and error state around signIn. Every test first calls resetState, which clears the
 * Session and UI keys these tests use and moves the session to a known environment. This reset is
 * needed because both singletons keep their state from one test to the next. URLs opened through
 * QDesktopServices go to UrlSink, so signIn launches no browser.
 */
#include "environmentmodel.h"
#include "login.h"
#include "orvexconfig.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Settings group names; each key below is looked up inside one of these groups.
const QString ui = QStringLiteral("UI");
const QString session = QStringLiteral("Session");

QString builtinHost(int t_row)
{
    return OrvexConfig::builtinHosts().at(t_row);
}

QVariant stored(const QString &t_group, const QString &t_key)
{
    // The empty QVariant default lets tests tell an absent key, which is not isValid, from a
    // stored one.
    return OXUserSettings::instance()->value(t_group, t_key, QVariant());
}

QStringList storedCustomEnvs()
{
    return stored(session, QStringLiteral("customEnv")).toStringList();
}

// Swallows the browser the sign-in would open.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Collects every URL that QDesktopServices hands to this handler.
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &t_url) { urls << t_url; }
};

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private:
    // A member, so the handler target stays alive for every test between initTestCase and
    // cleanupTestCase.
    UrlSink browser;

    // A first launch: nothing stored, the session on the default environment.
    void resetState(bool t_qaMode, const QStringList &t_customEnvs = {}, const QString &t_environment = QString(),
                    bool t_isProd = true)
    {
        // Removes every key a test may have written, so constructor results depend only on the
        // arguments given here.
        OXUserSettings *settings = OXUserSettings::instance();
        for (const QString &key : {"selectedEnv", "selectedEnvIsProd", "customEnv"})
            settings->remove(session, key);
        settings->remove(ui, QStringLiteral("isQAMode"));
        if (t_qaMode)
            settings->setValue(ui, QStringLiteral("isQAMode"), true);
        if (!t_customEnvs.isEmpty())
            settings->setValue(session, QStringLiteral("customEnv"), t_customEnvs);
        // The session keeps an environment that differs only in letter case; step off it first.
        OXUserSession::instance()->setEnvironment(QStringLiteral("reset.invalid"), true);
        // An empty environment means the first built-in host. The isProd flag defaults to true for
        // that case.
        OXUserSession::instance()->setEnvironment(t_environment.isEmpty() ? builtinHost(0) : t_environment, t_isProd);
    }

    // Reads the URL of every row through atIndex, giving the row order as one list to compare.
    static QStringList urls(EnvironmentModel *t_model)
    {
        QStringList result;
        for (int row = 0; row < t_model->rowCount(); ++row)
            result << t_model->atIndex(row).url;
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // From here on, openUrl with an http or https URL calls the slot named "open" on browser
        // instead of launching a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    }

    void cleanupTestCase()
    {
        // The handlers are removed before the UrlSink member is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void windowSizeFollowsTheScreen()
    {
        resetState(false);
        Login login;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(available.width() > 0);
        // The window is 35% of the primary screen's available width and 65% of its height,
        // truncated by int(). For example, an available width of 1920 gives 672.
        QCOMPARE(login.windowWidth(), int(available.width() * 0.35));
        QCOMPARE(login.windowHeight(), int(available.height() * 0.65));
    }

    void constructorSelectsSessionEnvironment_data()
    {
        QTest::addColumn<bool>("qaMode");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<int>("index");
        QTest::newRow("default") << false << builtinHost(0) << 0;
        QTest::newRow("europe") << false << builtinHost(3) << 3;
        // Matching is case sensitive, so the upper-case Europe host is not found and the selection
        // falls back to row 0.
        QTest::newRow("other letter case is no match") << false << builtinHost(3).toUpper() << 0;
        // Outside QA mode the custom hosts have no rows, so a custom session environment selects
        // row 0.
        QTest::newRow("custom outside QA mode") << false << "qa2.talvoria.com" << 0;
        // In QA mode qa1 sits at row 5 and qa2 at row 6, after the five built-in rows.
        QTest::newRow("custom in QA mode") << true << "qa2.talvoria.com" << 6;
    }

    void constructorSelectsSessionEnvironment()
    {
        QFETCH(bool, qaMode);
        QFETCH(QString, environment);
        QFETCH(int, index);
        resetState(qaMode, {"qa1.talvoria.com", "qa2.talvoria.com"}, environment, false);
        Login login;
        QCOMPARE(login.isQAMode(), qaMode);
        QCOMPARE(login.selectedEnvIndex(), index);
        QCOMPARE(login.isLoading(), false);
        // A freshly built Login is not loading and shows no error.
        QCOMPARE(login.errorMessage(), QString());
    }

    void rowsFollowQaMode()
    {
        resetState(true, {"qa1.talvoria.com", "qa2.talvoria.com:8443"});
        Login login;
        EnvironmentModel *model = login.envModel();
        QVERIFY(model);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // In QA mode the rows are the built-in hosts, then the stored custom hosts in stored order
        // with any port kept, then one row with an empty URL.
        const QStringList expected =
            OrvexConfig::builtinHosts() + QStringList{"qa1.talvoria.com", "qa2.talvoria.com:8443", ""};
        QCOMPARE(urls(model), expected);
        QCOMPARE(model->atIndex(6).displayName, QStringLiteral("qa2.talvoria.com:8443"));
        QCOMPARE(model->atIndex(6).isProd, false);
        QCOMPARE(model->atIndex(7).displayName, QStringLiteral("Add custom"));
        QCOMPARE(model->atIndex(7).isProd, false);

        QSignalSpy qaChanged(&login, &Login::isQAModeChanged);
        QSignalSpy modelChanged(&login, &Login::envModelChanged);
        // Leaving QA mode builds a new model without custom or add rows, emits envModelChanged
        // once and stores false under isQAMode.
        login.setIsQAMode(false);
        QCOMPARE(qaChanged.count(), 1);
        QCOMPARE(modelChanged.count(), 1);
        QCOMPARE(urls(login.envModel()), OrvexConfig::builtinHosts());
        QCOMPARE(stored(ui, "isQAMode").toBool(), false);

        // Writing the same value again still emits isQAModeChanged.
        login.setIsQAMode(false);
        QCOMPARE(qaChanged.count(), 2);
    }

    void qaClickTiming_data()
    {
        // The click times are in milliseconds from the injected clock. qaModeAfter holds the
        // expected mode after each click.
        QTest::addColumn<QList<qint64>>("clicks");
        QTest::addColumn<QList<bool>>("qaModeAfter");
        QTest::newRow("five quick clicks")
            << QList<qint64>{1000, 1100, 1200, 1300, 1400} << QList<bool>{false, false, false, false, true};
        // The 2000 click comes 700 ms after the previous one, so it is not counted, but it does
        // not reset the count of four. The 2100 click is 100 ms after 2000 and makes five. The gap
        // is therefore measured from the last click, counted or not.
        QTest::newRow("a pause is neither counted nor a reset") << QList<qint64>{1000, 1100, 1200, 1300, 2000, 2100}
                                                                << QList<bool>{false, false, false, false, false, true};
        // A gap of exactly 600 ms still counts.
        QTest::newRow("600 ms still counts")
            << QList<qint64>{10000, 10600, 11200, 11800, 12400} << QList<bool>{false, false, false, false, true};
        // Every gap is 601 ms, so only the first click and the one at 12405 count, two in all.
        QTest::newRow("601 ms does not") << QList<qint64>{10000, 10601, 11202, 11803, 12404, 12405}
                                         << QList<bool>{false, false, false, false, false, false};
        // The fifth quick click turns QA mode on and the tenth turns it off, so the count starts
        // again after each toggle.
        QTest::newRow("five more switch back")
            << QList<qint64>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}
            << QList<bool>{false, false, false, false, true, true, true, true, true, false};
        // The very first click counts however far the clock is from zero.
        QTest::newRow("the first click counts after any pause")
            << QList<qint64>{86400000, 86400100, 86400200, 86400300, 86400400}
            << QList<bool>{false, false, false, false, true};
        // The clicks run across 2^32 (4294967296); passing that value does not disturb the gaps.
        QTest::newRow("the 32-bit clock wraps")
            << QList<qint64>{4294967000, 4294967100, 4294967200, 4294967300, 4294967400}
            << QList<bool>{false, false, false, false, true};
    }

    void qaClickTiming()
    {
        QFETCH(QList<qint64>, clicks);
        QFETCH(QList<bool>, qaModeAfter);
        resetState(false);
        Login login;
        qint64 now = 0;
        // The lambda captures now by reference, so each assignment in the loop is the time the
        // next click sees.
        login.setClock([&now] { return now; });
        QList<bool> seen;
        for (qint64 click : clicks) {
            now = click;
            login.qaModeClicked();
            seen << login.isQAMode();
        }
        QCOMPARE(seen, qaModeAfter);
        QCOMPARE(stored(ui, "isQAMode").toBool(), qaModeAfter.last());
        // QA mode with no stored custom hosts adds only the empty add row, giving six rows.
        QCOMPARE(login.envModel()->rowCount(), qaModeAfter.last() ? 6 : 5);
    }

    void customEnvironmentAdded_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("storedAfter");

        const QString suffixError = QStringLiteral("Please enter correct domain path");
        const QString duplicateError = QStringLiteral("Environment with this path already exists");
        const QStringList none;
        const QStringList one{"qa.talvoria.com"};

        // A bare allowed suffix with nothing in front of it is accepted.
        QTest::newRow("bare suffix") << none << ".talvoria.com"
                                     << "" << QStringList{".talvoria.com"};
        QTest::newRow("every suffix, first") << none << "qa.talvoria.com"
                                             << "" << QStringList{"qa.talvoria.com"};
        QTest::newRow("every suffix, last") << none << "qa.talvoria.ca"
                                            << "" << QStringList{"qa.talvoria.ca"};
        // A lower-case http or https scheme is removed before storing, and a port is kept.
        QTest::newRow("https is dropped") << none << "https://qa.talvoria.net"
                                          << "" << QStringList{"qa.talvoria.net"};
        QTest::newRow("http is dropped") << none << "http://qa.talvoria.eu"
                                         << "" << QStringList{"qa.talvoria.eu"};
        QTest::newRow("port stays") << none << "https://qa.talvoria.eu:8443"
                                    << "" << QStringList{"qa.talvoria.eu:8443"};
        // An upper-case scheme is not removed; the entry is accepted and stored exactly as typed.
        QTest::newRow("capital scheme stays") << none << "HTTPS://qa.talvoria.com"
                                              << "" << QStringList{"HTTPS://qa.talvoria.com"};
        QTest::newRow("added after the others") << one << "qa2.talvoria.com"
                                                << "" << QStringList{"qa.talvoria.com", "qa2.talvoria.com"};
        // At most five custom hosts are stored, so adding a sixth drops the oldest.
        QTest::newRow("sixth drops the oldest")
            << QStringList{"a.talvoria.com", "b.talvoria.com", "c.talvoria.com", "d.talvoria.com", "e.talvoria.com"}
            << "f.talvoria.com"
            << ""
            << QStringList{"b.talvoria.com", "c.talvoria.com", "d.talvoria.com", "e.talvoria.com", "f.talvoria.com"};

        // These entries are all refused with the suffix message. They include the suffix in
        // another case or followed by more host, an empty entry, anything after the host such as a
        // path, query, fragment, backslash or percent-encoded character, user information, a port
        // that is not a number or is above 65535, another scheme, and a leading blank.
        QTest::newRow("no allowed suffix") << one << "qa.example.com" << suffixError << one;
        QTest::newRow("suffix in other letter case") << one << "qa.TALVORIA.com" << suffixError << one;
        QTest::newRow("suffix inside the host") << one << "qa.talvoria.com.example.com" << suffixError << one;
        QTest::newRow("empty") << one << "" << suffixError << one;
        QTest::newRow("path ends with the suffix") << one << "evil.example/x.talvoria.com" << suffixError << one;
        QTest::newRow("path after an allowed host") << one << "qa2.talvoria.com/ws" << suffixError << one;
        QTest::newRow("user information") << one << "evil.example@qa2.talvoria.com" << suffixError << one;
        QTest::newRow("user information after a scheme")
            << one << "https://me:pw@qa2.talvoria.com" << suffixError << one;
        QTest::newRow("query") << one << "evil.example?.talvoria.com" << suffixError << one;
        QTest::newRow("fragment") << one << "evil.example#.talvoria.com" << suffixError << one;
        QTest::newRow("backslash") << one << "evil.example\\.talvoria.com" << suffixError << one;
        QTest::newRow("encoded slash") << one << "evil.example%2F.talvoria.com" << suffixError << one;
        QTest::newRow("port that is no number") << one << "qa2.talvoria.com:https" << suffixError << one;
        QTest::newRow("port out of range") << one << "qa2.talvoria.com:70000" << suffixError << one;
        QTest::newRow("other scheme") << one << "ftp://qa2.talvoria.com" << suffixError << one;
        QTest::newRow("blank in front") << one << " qa2.talvoria.com" << suffixError << one;

        // Duplicates are found without regard to case and after the scheme is removed, against
        // both stored custom hosts and built-in hosts.
        QTest::newRow("duplicate custom") << one << "qa.talvoria.com" << duplicateError << one;
        QTest::newRow("duplicate custom, other case and scheme")
            << one << "https://QA.talvoria.com" << duplicateError << one;
        QTest::newRow("duplicate built-in, other case")
            << one << builtinHost(3).toUpper().replace(".TALVORIA.COM", ".talvoria.com") << duplicateError << one;
    }

    void customEnvironmentAdded()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, entry);
        QFETCH(QString, error);
        QFETCH(QStringList, storedAfter);
        resetState(true, existing);
        Login login;
        EnvironmentModel *before = login.envModel();
        const int indexBefore = login.selectedEnvIndex();
        QSignalSpy errorChanged(&login, &Login::customEnvErrorChanged);
        QSignalSpy modelChanged(&login, &Login::envModelChanged);
        QSignalSpy indexChanged(&login, &Login::selectedEnvIndexChanged);

        login.customEnvironmentAdded(entry);

        QCOMPARE(login.customEnvError(), error);
        QCOMPARE(storedCustomEnvs(), storedAfter);
        OXUserSession *userSession = OXUserSession::instance();
        if (!error.isEmpty()) {
            // A refused entry notifies customEnvErrorChanged twice and an accepted one once. After
            // a refusal nothing else moves: the model object, the selected index, the session and
            // the selectedEnv key all stay as they were.
            QCOMPARE(errorChanged.count(), 2);
            QCOMPARE(login.envModel(), before);
            QCOMPARE(modelChanged.count(), 0);
            QCOMPARE(indexChanged.count(), 0);
            QCOMPARE(login.selectedEnvIndex(), indexBefore);
            QCOMPARE(userSession->environment, builtinHost(0));
            QVERIFY(!stored(session, "selectedEnv").isValid());
            return;
        }
        const QString added = storedAfter.last();
        QCOMPARE(errorChanged.count(), 1);
        QCOMPARE(modelChanged.count(), 1);
        QCOMPARE(indexChanged.count(), 1);
        EnvironmentModel *model = login.envModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The new model lists the built-in hosts, the stored list and the add row. The new host is
        // selected at rowCount - 2, just above the add row.
        QCOMPARE(urls(model), OrvexConfig::builtinHosts() + storedAfter + QStringList(QString()));
        QCOMPARE(login.selectedEnvIndex(), model->rowCount() - 2);
        QCOMPARE(model->atIndex(login.selectedEnvIndex()).url, added);
        QCOMPARE(userSession->environment, added);
        // A custom host is always stored and set on the session as non-production.
        QCOMPARE(userSession->isProd, false);
        QCOMPARE(stored(session, "selectedEnv").toString(), added);
        QCOMPARE(stored(session, "selectedEnvIsProd").toBool(), false);
    }

    void replacedModelIsReleased()
    {
        resetState(true);
        Login login;
        QPointer<EnvironmentModel> first = login.envModel();
        login.customEnvironmentAdded(QStringLiteral("qa.talvoria.com"));
        // The replaced model still exists right after the call, because it is released with
        // deleteLater. It is gone once deferred deletes are sent.
        QVERIFY(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(login.envModel());
    }

    void qaModeOffKeepsCustomSelection()
    {
        resetState(true);
        Login login;
        login.customEnvironmentAdded(QStringLiteral("https://qa.talvoria.com"));
        QCOMPARE(login.selectedEnvIndex(), 5);
        QSignalSpy indexChanged(&login, &Login::selectedEnvIndexChanged);

        login.setIsQAMode(false);

        QCOMPARE(login.envModel()->rowCount(), 5);
        // With the custom rows gone, the index stays 5 with no signal. The session and the stored
        // selection also stay on the custom host.
        QCOMPARE(login.selectedEnvIndex(), 5);
        QCOMPARE(indexChanged.count(), 0);
        QCOMPARE(OXUserSession::instance()->environment, QStringLiteral("qa.talvoria.com"));
        QCOMPARE(stored(session, "selectedEnv").toString(), QStringLiteral("qa.talvoria.com"));
        QCOMPARE(stored(session, "selectedEnvIsProd").toBool(), false);

        // Back in QA mode the stored entries are there again.
        login.setIsQAMode(true);
        QCOMPARE(login.envModel()->atIndex(5).url, QStringLiteral("qa.talvoria.com"));
    }

    void choosingTheAddRowChangesNothing()
    {
        // The session starts on the stored custom host, so construction selects row 5 and row 6 is
        // the add row.
        resetState(true, {"qa.talvoria.com"}, "qa.talvoria.com", false);
        Login login;
        QCOMPARE(login.selectedEnvIndex(), 5);
        QSignalSpy addSelected(&login, &Login::addCustomEnvSelected);
        QSignalSpy indexChanged(&login, &Login::selectedEnvIndexChanged);

        login.environmentSelected(6);

        // Picking the add row only emits addCustomEnvSelected. It leaves the index, the session
        // and the settings untouched.
        QCOMPARE(addSelected.count(), 1);
        QCOMPARE(indexChanged.count(), 0);
        QCOMPARE(login.selectedEnvIndex(), 5);
        QCOMPARE(OXUserSession::instance()->environment, QStringLiteral("qa.talvoria.com"));
        QVERIFY(!stored(session, "selectedEnv").isValid());
    }

    void environmentSelected_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("isProd");
        QTest::newRow("built-in") << 3 << builtinHost(3) << true;
        QTest::newRow("last built-in") << 4 << builtinHost(4) << true;
        // isProd comes from the chosen row: true for built-in rows and false for custom ones.
        QTest::newRow("custom") << 5 << "qa.talvoria.com" << false;
    }

    void environmentSelected()
    {
        QFETCH(int, index);
        QFETCH(QString, environment);
        QFETCH(bool, isProd);
        resetState(true, {"qa.talvoria.com"});
        Login login;
        QSignalSpy indexChanged(&login, &Login::selectedEnvIndexChanged);
        QSignalSpy addSelected(&login, &Login::addCustomEnvSelected);

        login.environmentSelected(index);

        QCOMPARE(login.selectedEnvIndex(), index);
        // environmentSelected updates the index without emitting selectedEnvIndexChanged.
        QCOMPARE(indexChanged.count(), 0);
        QCOMPARE(addSelected.count(), 0);
        QCOMPARE(OXUserSession::instance()->environment, environment);
        QCOMPARE(OXUserSession::instance()->isProd, isProd);
        QCOMPARE(stored(session, "selectedEnv").toString(), environment);
        QCOMPARE(stored(session, "selectedEnvIsProd").toBool(), isProd);
    }

    void selectionWithoutARowIsIgnored_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("no current row") << -1;
        // Outside QA mode there are five rows, so 5 is one past the last.
        QTest::newRow("beyond the list") << 5;
    }

    void selectionWithoutARowIsIgnored()
    {
        QFETCH(int, index);
        resetState(false);
        Login login;
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Ignored selection of environment row %1").arg(index)));
        login.environmentSelected(index);
        QCOMPARE(login.selectedEnvIndex(), 0);
        QCOMPARE(OXUserSession::instance()->environment, builtinHost(0));
        QVERIFY(!stored(session, "selectedEnv").isValid());
    }

    void signInCompletedAfterEveryToken()
    {
        resetState(false);
        Login login;
        QSignalSpy completed(&login, &Login::signInCompleted);
        QSignalSpy loading(&login, &Login::isLoadingChanged);

        login.signIn();
        QCOMPARE(login.isLoading(), true);
        QCOMPARE(loading.count(), 1);

        // The first token ends loading and completes the sign-in.
        Q_EMIT OXUserSession::instance()->tokenReceived(false);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(login.isLoading(), false);
        QCOMPARE(loading.count(), 2);

        // A silent refresh while the main window is open.
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
        // A later token emits signInCompleted again without another isLoadingChanged.
        QCOMPARE(completed.count(), 2);
        QCOMPARE(loading.count(), 2);
    }

    void authErrorEndsBusyStateWithItsText()
    {
        resetState(false);
        Login login;
        QSignalSpy errorChanged(&login, &Login::errorMessageChanged);
        login.signIn();
        // Both warnings must appear, or ignoreMessage fails the test.
        QTest::ignoreMessage(QtWarningMsg, "Auth error: \"Error occurred during authorization\"");
        QTest::ignoreMessage(QtWarningMsg, "Login error message: \"Error occurred during authorization\"");
        Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("Error occurred during authorization"));
        QCOMPARE(login.isLoading(), false);
        QCOMPARE(login.errorMessage(), QStringLiteral("Error occurred during authorization"));
        QCOMPARE(errorChanged.count(), 1);

        QTest::ignoreMessage(QtWarningMsg, "Login error message: \"Error occurred during authorization\"");
        // Writing the same error text again logs it but does not notify, unlike customEnvError.
        login.setErrorMessage(QStringLiteral("Error occurred during authorization"));
        QCOMPARE(errorChanged.count(), 1);

        // The next attempt starts without the old text.
        login.signIn();
        // signIn clears the old error with one notification and sets loading.
        QCOMPARE(login.errorMessage(), QString());
        QCOMPARE(errorChanged.count(), 2);
        QCOMPARE(login.isLoading(), true);
    }

    void customEnvErrorWriteAlwaysNotifies()
    {
        resetState(true);
        Login login;
        QSignalSpy errorChanged(&login, &Login::customEnvErrorChanged);
        // setProperty goes through the property's write accessor. Two identical empty writes still
        // give two notifications.
        login.setProperty("customEnvError", QString());
        login.setProperty("customEnvError", QString());
        QCOMPARE(errorChanged.count(), 2);
    }
};

// QTEST_MAIN builds a GUI application, which primaryScreen needs.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
