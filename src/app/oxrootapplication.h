#pragma once

#include "dashboard.h"

#include <QApplication>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

// The application object: owns the main-window controller and the inactivity timer, builds
// the application menu and the tray, and signs the user out after two idle hours.
class OXRootApplication : public QApplication
{
    Q_OBJECT
public:
    // Two hours without a mouse move or key press end the session.
    static constexpr int defaultIdleInterval = 7200000;

    OXRootApplication(int &argc, char **argv);
    ~OXRootApplication() override;

    void initTray();
    void openApp();

    bool event(QEvent *t_event) override;
    bool notify(QObject *t_receiver, QEvent *t_event) override;

    // The interval that openApp gives the inactivity timer; tests shorten it.
    void setIdleInterval(int t_milliseconds);
    int idleInterval() const;

    // Asked once by initTray; by default the platform's own answer. Tests choose it, since
    // headless platforms never have a tray.
    void setTrayAvailabilityCheck(std::function<bool()> t_isTrayAvailable);

    // The icon file of the tray: the mac mask icon, else by the system theme a dark icon
    // on light panels and a white one on dark panels.
    static QString trayIconPath(bool t_isMac, bool t_isLightTheme);

    // What initTray has built; the tray menu and icon stay null without a system tray.
    QMenuBar *applicationMenuBar() const;
    QMenu *trayMenu() const;
    QSystemTrayIcon *trayIcon() const;

    Dashboard dashboard;
    QTimer idleTimer;

public Q_SLOTS:
    bool app_idle();

private:
    void setSessionEntriesEnabled(bool t_enabled);
    void onTrayActivated(QSystemTrayIcon::ActivationReason t_reason);

    int m_idleInterval = defaultIdleInterval;
    std::function<bool()> m_isTrayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;

    // Declared after the timer and the controller, so they go first at destruction, while
    // the application they need still exists.
    std::unique_ptr<QMenuBar> m_menuBar;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;

    QAction *m_menuCheckForUpdates = nullptr;
    QAction *m_trayCheckForUpdates = nullptr;
    QAction *m_traySignOut = nullptr;
};
