#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class Dashboard;
class FakeService;
class Login;
class QTranslator;
class RdpWindow;
class RecordingDialogs;

// What the scene tests need around the scenes: the module types and the sign-in
// controller published the way the program does it, a fresh controller over fresh
// settings for every test, and the session's side of the sign-in.
class SceneTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int browserOpenCount READ browserOpenCount NOTIFY browserOpenCountChanged)
    // Requests the local service received since the last resetMain, and what was shown or
    // opened since then.
    Q_PROPERTY(int requestCount READ requestCount NOTIFY requestCountChanged)
    Q_PROPERTY(QStringList shownDialogs READ shownDialogs NOTIFY shownDialogsChanged)
    Q_PROPERTY(QStringList openedUrls READ openedUrlTexts NOTIFY browserOpenCountChanged)

public:
    SceneTestSupport();
    ~SceneTestSupport() override;

    int browserOpenCount() const { return openedUrls.size(); }
    int requestCount() const;
    QStringList shownDialogs() const;
    QStringList openedUrlTexts() const;

    // Replaces "loginObject" with a new controller built over the given stored state,
    // the session standing on t_environment.
    Q_INVOKABLE void reset(bool t_qaMode, const QStringList &t_customEnvs, const QString &t_environment, bool t_isProd);
    Q_INVOKABLE QString builtinHost(int t_row) const;
    // What the start-up publishes for a build with or without an installer of its own.
    Q_INVOKABLE void publishUpdateCheck(bool t_offered);
    Q_INVOKABLE QString sessionEnvironment() const;
    Q_INVOKABLE bool sessionIsProd() const;
    Q_INVOKABLE QVariant storedValue(const QString &t_group, const QString &t_key) const;
    Q_INVOKABLE void emitTokenReceived(bool t_isRefreshToken);
    Q_INVOKABLE void emitAuthError(const QString &t_error);

    // The main window's objects: a new controller and launcher published as "dashboard",
    // "organizationList" and "rdpWindowObject", the session on the local service with no
    // token, fresh routes and nothing recorded.
    Q_INVOKABLE void resetMain();
    // The service answers the method and path (as FakeService routes them) with the status
    // and body; a held reply waits for releaseHeld.
    Q_INVOKABLE void route(const QString &t_method, const QString &t_path, int t_status, const QString &t_body,
                           bool t_held = false);
    Q_INVOKABLE bool releaseHeld();
    // The service answers GET on the path with a body of t_size bytes, announced whole,
    // of which it sends only the first t_sentBytes: a transfer that is under way.
    Q_INVOKABLE void routeUnderWay(const QString &t_path, int t_size, int t_sentBytes);
    // A request since resetMain: method, path, query (decoded), body and authorization.
    Q_INVOKABLE QVariantMap request(int t_index) const;
    // How many requests since resetMain went to the path.
    Q_INVOKABLE int requestsTo(const QString &t_path) const;
    // Stores tokens in the session and announces them as a sign-in does.
    Q_INVOKABLE void signIn(const QString &t_accessToken);
    Q_INVOKABLE void clearShownDialogs();
    // Leaves the session without a way to refresh its token.
    Q_INVOKABLE void dropRefreshToken();

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *t_engine);
    void cleanupTestCase();
    void openUrl(const QUrl &t_url);

Q_SIGNALS:
    void browserOpenCountChanged();
    void requestCountChanged();
    void shownDialogsChanged();

private:
    // Each test file runs in an engine of its own, gone before cleanupTestCase.
    QPointer<QQmlEngine> engine;
    std::unique_ptr<Login> login;
    std::unique_ptr<QTranslator> translator;
    QList<QUrl> openedUrls;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<RecordingDialogs> dialogs;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<RdpWindow> launcher;
    int requestBase = 0;
    int shownBase = 0;
};
