#pragma once

#include "platformprobe.h"

#include <memory>

// Platform answers chosen by a test, e.g. to take the Windows branches on Linux:
//
//   auto probe = std::make_unique<FakePlatformProbe>();
//   probe->os = PlatformProbe::OperatingSystem::Windows;
//   probe->lightTheme = 0;                         // a dark theme
//   OXPlatformDetails::instance()->setProbe(std::move(probe));
//   ...
//   OXPlatformDetails::instance()->setProbe(nullptr); // back to the real platform
class FakePlatformProbe : public PlatformProbe
{
public:
    OperatingSystem os = OperatingSystem::Windows;
    int bits = 64;
    QVariant lightTheme; // invalid: the system has no value

    OperatingSystem operatingSystem() const override { return os; }
    int architecture() const override { return bits; }
    QVariant systemUsesLightTheme() const override { return lightTheme; }
};
