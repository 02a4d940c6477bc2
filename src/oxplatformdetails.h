#pragma once

#include <QObject>

// Platform questions of the entry point, the tray and the update check.
class OXPlatformDetails : public QObject
{
    Q_OBJECT
public:
    static OXPlatformDetails *instance();

    bool isWindows() const;
    bool isMac() const;
    int architecture() const;
    bool isSystemLightTheme() const;

private:
    OXPlatformDetails() = default;
};
