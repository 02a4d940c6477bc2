#pragma once

#include "platformprobe.h"

#include <QObject>

#include <memory>

// Platform questions of the entry point, the tray and the update check.
class OXPlatformDetails : public QObject
{
    Q_OBJECT
public:
    static OXPlatformDetails *instance();

    bool isWindows() const;
    bool isMac() const;
    int architecture() const;
    // The product code the update check asks for on this platform (a build setting);
    // empty where the program has no installer of its own, which turns the check off.
    QString updateProductCode() const;
    bool hasUpdateCheck() const { return !updateProductCode().isEmpty(); }
    // Reads the theme on every call; a missing value counts as light.
    bool isSystemLightTheme() const;

    // Replaces what the answers are drawn from; null returns to the running platform.
    void setProbe(std::unique_ptr<PlatformProbe> t_probe);

private:
    OXPlatformDetails();

    std::unique_ptr<PlatformProbe> probe;
};
