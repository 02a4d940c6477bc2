#include "oxrootapplication.h"
#include "settingskeys.h"

#include "orvexconfig.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include <QAction>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>

namespace {

// One menu entry: its text (translated in context QObject), the log line of a click
// ("<origin> [<text>] clicked", none when origin is null) and what it does. The log names
// the entry by its source text, so the log reads the same in every language.
QAction *addEntry(QMenu *t_menu, QObject *t_parent, const char *t_origin, const char *t_text,
                  std::function<void()> t_handler)
{
    auto *action = new QAction(QObject::tr(t_text), t_parent);
    QObject::connect(action, &QAction::triggered, t_parent, [t_origin, t_text, handler = std::move(t_handler)]() {
        if (t_origin)
            qDebug().noquote() << QStringLiteral("%1 [%2] clicked").arg(QLatin1String(t_origin), QLatin1String(t_text));
        handler();
    });
    t_menu->addAction(action);
    return action;
}

const char *const aboutText = QT_TRANSLATE_NOOP("QObject", "About Orvex Desktop");
const char *const checkForUpdatesText = QT_TRANSLATE_NOOP("QObject", "Check for Updates");
const char *const openAppText = QT_TRANSLATE_NOOP("QObject", "Open Orvex Desktop");
const char *const openDashboardText = QT_TRANSLATE_NOOP("QObject", "Open Orvex Dashboard");
const char *const signOutText = QT_TRANSLATE_NOOP("QObject", "Sign Out");
const char *const quitText = QT_TRANSLATE_NOOP("QObject", "Quit Orvex Desktop");

const char *const menuOrigin = "App settings menu";
const char *const trayOrigin = "Tray menu";

} // namespace

OXRootApplication::OXRootApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    const QString env =
        OXUserSettings::instance()
            ->value(SettingsKeys::sessionGroup, SettingsKeys::selectedEnv, OrvexConfig::builtinHosts().first())
            .toString();
    qDebug() << "Restored environment" << env;
    const bool isProd =
        OXUserSettings::instance()->value(SettingsKeys::sessionGroup, SettingsKeys::selectedEnvIsProd, true).toBool();
    qDebug() << "Restored environment is Prod =" << isProd;
    OXUserSession *session = OXUserSession::instance();
    session->setEnvironment(env, isProd);

    connect(session, &OXUserSession::tokenReceived, this, [this](bool isRefreshToken) {
        qDebug() << "OXRootApplication.tokenReceived";
        if (!isRefreshToken)
            openApp();
    });
    connect(&idleTimer, &QTimer::timeout, this, &OXRootApplication::app_idle);
    // Every way of signing out ends by clearing the access token; a timer left running
    // would sign out a later session before its time.
    connect(session, &OXUserSession::tokenInvalidated, &idleTimer, &QTimer::stop);
}

OXRootApplication::~OXRootApplication()
{
    dashboard.signOut();
    OXUserSession::instance()->clearToken();
    OXUserSession::instance()->clearRefreshToken();
}

void OXRootApplication::initTray()
{
    OXUserSession *session = OXUserSession::instance();
    const bool isSessionValid = !session->isSessionInvalid();

    m_menuBar = std::make_unique<QMenuBar>();
    QMenu *appMenu = m_menuBar->addMenu(QStringLiteral("Orvex"));
    QAction *about = addEntry(appMenu, this, menuOrigin, aboutText, [this]() { dashboard.aboutOrvexDesktop(); });
    about->setMenuRole(QAction::ApplicationSpecificRole);
    appMenu->addSeparator();
    m_menuCheckForUpdates =
        addEntry(appMenu, this, menuOrigin, checkForUpdatesText, [this]() { dashboard.checkForUpdates(); });
    m_menuCheckForUpdates->setMenuRole(QAction::ApplicationSpecificRole);
    m_menuCheckForUpdates->setEnabled(isSessionValid && OXPlatformDetails::instance()->hasUpdateCheck());

    // The application menu follows the session with or without a tray. Queued: the entries
    // change once every receiver of the token signals has run.
    connect(
        session, &OXUserSession::tokenReceived, this, [this]() { setSessionEntriesEnabled(true); },
        Qt::QueuedConnection);
    connect(
        session, &OXUserSession::tokenInvalidated, this, [this]() { setSessionEntriesEnabled(false); },
        Qt::QueuedConnection);

    const bool hasTray = m_isTrayAvailable && m_isTrayAvailable();
    // Without a tray nothing could bring a closed window back, and a relaunch exits at once
    // while this copy runs; so there, and only there, closing the last window quits.
    setQuitOnLastWindowClosed(!hasTray);
    if (!hasTray) {
        qCritical() << "Tray is unavailable";
        return;
    }

    OXPlatformDetails *platform = OXPlatformDetails::instance();
    m_trayMenu = std::make_unique<QMenu>();
    m_trayIcon = std::make_unique<QSystemTrayIcon>();
    // A left click opens a tray program on Windows and on the Linux desktops; macOS opens
    // the icon's menu itself.
    if (!platform->isMac())
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, &OXRootApplication::onTrayActivated);

    QMenu *menu = m_trayMenu.get();
    addEntry(menu, this, trayOrigin, openAppText, [this]() { openApp(); });
    menu->addSeparator();
    addEntry(menu, this, trayOrigin, openDashboardText, [this]() { dashboard.openOrvexDashboard(); });
    menu->addSeparator();
    m_trayCheckForUpdates =
        addEntry(menu, this, trayOrigin, checkForUpdatesText, [this]() { dashboard.checkForUpdates(); });
    m_trayCheckForUpdates->setEnabled(isSessionValid && platform->hasUpdateCheck());
    addEntry(menu, this, trayOrigin, aboutText, [this]() { dashboard.aboutOrvexDesktop(); });
    menu->addSeparator();
    m_traySignOut = addEntry(menu, this, trayOrigin, signOutText, [this]() { dashboard.signOut(); });
    m_traySignOut->setEnabled(isSessionValid);
    menu->addSeparator();
    addEntry(menu, this, nullptr, quitText, []() { QCoreApplication::quit(); });

    m_trayIcon->setContextMenu(menu);
    const bool isMac = platform->isMac();
    QIcon icon(trayIconPath(isMac, platform->isSystemLightTheme()));
    icon.setIsMask(isMac);
    m_trayIcon->setIcon(icon);
    m_trayIcon->show();
}

void OXRootApplication::openApp()
{
    qDebug() << "Open App";
    if (OXUserSession::instance()->isSessionInvalid()) {
        Q_EMIT dashboard.showLogin();
        return;
    }
    idleTimer.start(m_idleInterval);
    Q_EMIT dashboard.showMainWindow();
}

bool OXRootApplication::event(QEvent *t_event)
{
    return QApplication::event(t_event);
}

bool OXRootApplication::notify(QObject *t_receiver, QEvent *t_event)
{
    const QEvent::Type type = t_event->type();
    if ((type == QEvent::MouseMove || type == QEvent::KeyPress) && idleTimer.isActive())
        idleTimer.start(idleTimer.interval());
    return QApplication::notify(t_receiver, t_event);
}

bool OXRootApplication::app_idle()
{
    qDebug() << "Sign out due inactivity";
    idleTimer.stop();
    dashboard.signOut();
    return true;
}

void OXRootApplication::setIdleInterval(int t_milliseconds)
{
    m_idleInterval = t_milliseconds;
}

int OXRootApplication::idleInterval() const
{
    return m_idleInterval;
}

void OXRootApplication::setTrayAvailabilityCheck(std::function<bool()> t_isTrayAvailable)
{
    m_isTrayAvailable = std::move(t_isTrayAvailable);
}

QString OXRootApplication::trayIconPath(bool t_isMac, bool t_isLightTheme)
{
    if (t_isMac)
        return QStringLiteral(":/images/mac_tray_icon.png");
    return t_isLightTheme ? QStringLiteral(":/images/windows_dark_tray_icon.png")
                          : QStringLiteral(":/images/windows_white_tray_icon.png");
}

QMenuBar *OXRootApplication::applicationMenuBar() const
{
    return m_menuBar.get();
}

QMenu *OXRootApplication::trayMenu() const
{
    return m_trayMenu.get();
}

QSystemTrayIcon *OXRootApplication::trayIcon() const
{
    return m_trayIcon.get();
}

void OXRootApplication::setSessionEntriesEnabled(bool t_enabled)
{
    // Without a product code there is no installer to look for: no check is offered.
    const bool canCheck = t_enabled && OXPlatformDetails::instance()->hasUpdateCheck();
    for (QAction *action : {m_menuCheckForUpdates, m_trayCheckForUpdates}) {
        if (action)
            action->setEnabled(canCheck);
    }
    if (m_traySignOut)
        m_traySignOut->setEnabled(t_enabled);
}

void OXRootApplication::onTrayActivated(QSystemTrayIcon::ActivationReason t_reason)
{
    if (t_reason != QSystemTrayIcon::Trigger)
        return;
    qDebug() << "Tray Icon clicked";
    openApp();
}
