#include "scenetestsupport.h"

#include "login.h"
#include "orvexconfig.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "quicktextures.h"
#include "startup.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>

SceneTestSupport::SceneTestSupport() = default;

SceneTestSupport::~SceneTestSupport() = default;

void SceneTestSupport::applicationAvailable()
{
    // As at start-up: the en_US catalogue gives the environments their names.
    translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral(":/translations/OrvexDesktop_en_US.qm")))
        QCoreApplication::installTranslator(translator.get());
    Startup::registerSignInTypes();
    // The sign-in plays the browser here instead of starting one.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
}

void SceneTestSupport::qmlEngineAvailable(QQmlEngine *t_engine)
{
    engine = t_engine;
    engine->rootContext()->setContextProperty(QStringLiteral("sceneTest"), this);
    reset(false, {}, builtinHost(0), true);
}

void SceneTestSupport::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    if (engine)
        engine->rootContext()->setContextProperty(QStringLiteral("loginObject"), nullptr);
    login.reset();
    QuickTextures::release();
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
}

void SceneTestSupport::openUrl(const QUrl &t_url)
{
    openedUrls << t_url;
    Q_EMIT browserOpenCountChanged();
}

void SceneTestSupport::reset(bool t_qaMode, const QStringList &t_customEnvs, const QString &t_environment,
                             bool t_isProd)
{
    OXUserSettings *settings = OXUserSettings::instance();
    const QString session = QStringLiteral("Session");
    for (const QString &key : {"selectedEnv", "selectedEnvIsProd", "customEnv"})
        settings->remove(session, key);
    settings->setValue(QStringLiteral("UI"), QStringLiteral("isQAMode"), t_qaMode);
    if (!t_customEnvs.isEmpty())
        settings->setValue(session, QStringLiteral("customEnv"), t_customEnvs);
    // The session ignores an environment that differs only in letter case.
    OXUserSession::instance()->setEnvironment(QStringLiteral("reset.invalid"), true);
    OXUserSession::instance()->setEnvironment(t_environment, t_isProd);

    std::unique_ptr<Login> previous = std::move(login);
    login = std::make_unique<Login>();
    if (engine)
        engine->rootContext()->setContextProperty(QStringLiteral("loginObject"), login.get());
    openedUrls.clear();
    Q_EMIT browserOpenCountChanged();
}

QString SceneTestSupport::builtinHost(int t_row) const
{
    return OrvexConfig::builtinHosts().value(t_row);
}

QString SceneTestSupport::sessionEnvironment() const
{
    return OXUserSession::instance()->environment;
}

bool SceneTestSupport::sessionIsProd() const
{
    return OXUserSession::instance()->isProd;
}

QVariant SceneTestSupport::storedValue(const QString &t_group, const QString &t_key) const
{
    return OXUserSettings::instance()->value(t_group, t_key, QVariant());
}

void SceneTestSupport::emitTokenReceived(bool t_isRefreshToken)
{
    Q_EMIT OXUserSession::instance()->tokenReceived(t_isRefreshToken);
}

void SceneTestSupport::emitAuthError(const QString &t_error)
{
    Q_EMIT OXUserSession::instance()->onAuthError(t_error);
}
