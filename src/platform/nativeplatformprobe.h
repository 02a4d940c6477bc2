#pragma once

#include "platformprobe.h"

// Answers for the platform the program was built for.
class NativePlatformProbe : public PlatformProbe
{
public:
    OperatingSystem operatingSystem() const override;
    int architecture() const override;
    QVariant systemUsesLightTheme() const override;
};
