#pragma once

#include "dashboard.h"

#include <QApplication>
#include <QTimer>

// The application object: owns the main-window controller and the inactivity timer and
// builds the tray.
class OXRootApplication : public QApplication
{
    Q_OBJECT
public:
    OXRootApplication(int &argc, char **argv);
    ~OXRootApplication() override;

    void initTray();
    void openApp();

    Dashboard dashboard;
    QTimer idleTimer;

public Q_SLOTS:
    bool app_idle();
};
