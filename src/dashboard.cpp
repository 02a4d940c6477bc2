/*
 * Starting the controller asks for the login window, and the about action asks for the about
 * window.
 */
#include "dashboard.h"

Dashboard::Dashboard() = default;
Dashboard::~Dashboard() = default;

void Dashboard::start()
{
    Q_EMIT showLogin();
}

void Dashboard::signOut() {}
void Dashboard::checkForUpdates() {}
void Dashboard::aboutOrvexDesktop()
{
    Q_EMIT showAbout();
}
void Dashboard::openOrvexDashboard() {}
