/*
 * Declares the main-window controller: slots for the window's actions, signals telling the views
 * which window to show or to close, and the organization list it holds.
 */
#pragma once

#include "organizationlist.h"

#include <QObject>

// The main-window controller.
class Dashboard : public QObject
{
    Q_OBJECT
public:
    Dashboard();
    ~Dashboard() override;

    OrganizationList organizationList;

public Q_SLOTS:
    void start();
    void signOut();
    void checkForUpdates();
    void aboutOrvexDesktop();
    void openOrvexDashboard();

Q_SIGNALS:
    void showLogin();
    void showMainWindow();
    void closeAll();
    void showAbout();
};
