/*
 * Holds the application object. The constructor restores the selected environment from the Session
 * settings group and passes it to the user session. openApp shows either the sign-in or the main
 * window and starts the idle timer. The destructor signs out and clears both tokens.
 */
#include "oxrootapplication.h"

#include "orvexconfig.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include <QDebug>

OXRootApplication::OXRootApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Without a saved choice, the first built-in host is used, so builtinHosts() must not be
    // empty.
    const QString env = OXUserSettings::instance()
                            ->value(QStringLiteral("Session"), QStringLiteral("selectedEnv"),
                                    OrvexConfig::builtinHosts().first())
                            .toString();
    qDebug() << "Restored environment" << env;
    const bool isProd = OXUserSettings::instance()
                            ->value(QStringLiteral("Session"), QStringLiteral("selectedEnvIsProd"), true)
                            .toBool();
    qDebug() << "Restored environment is Prod =" << isProd;
    OXUserSession::instance()->setEnvironment(env, isProd);
}

OXRootApplication::~OXRootApplication()
{
    dashboard.signOut();
    OXUserSession::instance()->clearToken();
    OXUserSession::instance()->clearRefreshToken();
}

void OXRootApplication::initTray() {}

void OXRootApplication::openApp()
{
    qDebug() << "Open App";
    if (OXUserSession::instance()->isSessionInvalid()) {
        Q_EMIT dashboard.showLogin();
        return;
    }
    // 7200000 ms is two hours; calling start again while the timer runs restarts the countdown
    // from zero.
    idleTimer.start(7200000);
    Q_EMIT dashboard.showMainWindow();
}

bool OXRootApplication::app_idle()
{
    qDebug() << "Sign out due inactivity";
    idleTimer.stop();
    dashboard.signOut();
    return true;
}
