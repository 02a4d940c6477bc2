#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class Login;
class QTranslator;

// What the scene tests need around the scenes: the module types and the sign-in
// controller published the way the program does it, a fresh controller over fresh
// settings for every test, and the session's side of the sign-in.
class SceneTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int browserOpenCount READ browserOpenCount NOTIFY browserOpenCountChanged)

public:
    SceneTestSupport();
    ~SceneTestSupport() override;

    int browserOpenCount() const { return openedUrls.size(); }

    // Replaces "loginObject" with a new controller built over the given stored state,
    // the session standing on t_environment.
    Q_INVOKABLE void reset(bool t_qaMode, const QStringList &t_customEnvs, const QString &t_environment, bool t_isProd);
    Q_INVOKABLE QString builtinHost(int t_row) const;
    Q_INVOKABLE QString sessionEnvironment() const;
    Q_INVOKABLE bool sessionIsProd() const;
    Q_INVOKABLE QVariant storedValue(const QString &t_group, const QString &t_key) const;
    Q_INVOKABLE void emitTokenReceived(bool t_isRefreshToken);
    Q_INVOKABLE void emitAuthError(const QString &t_error);

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *t_engine);
    void cleanupTestCase();
    void openUrl(const QUrl &t_url);

Q_SIGNALS:
    void browserOpenCountChanged();

private:
    // Each test file runs in an engine of its own, gone before cleanupTestCase.
    QPointer<QQmlEngine> engine;
    std::unique_ptr<Login> login;
    std::unique_ptr<QTranslator> translator;
    QList<QUrl> openedUrls;
};
