#pragma once

#include <QVariant>

#include <memory>

// What OXPlatformDetails asks of the operating system. Tests hand OXPlatformDetails
// their own answers to take the other platforms' branches.
class PlatformProbe
{
public:
    enum class OperatingSystem { Windows, Mac, Other };

    virtual ~PlatformProbe() = default;

    virtual OperatingSystem operatingSystem() const = 0;
    // Bit width of the build, which selects the update installer.
    virtual int architecture() const = 0;
    // The system's "SystemUsesLightTheme" value; an invalid QVariant where there is none.
    virtual QVariant systemUsesLightTheme() const = 0;
};

// The probe of the platform the program runs on.
std::unique_ptr<PlatformProbe> createPlatformProbe();
