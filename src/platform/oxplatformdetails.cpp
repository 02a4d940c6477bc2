/*
 * A process-wide facade whose answers all come from a replaceable PlatformProbe. It maps the
 * probe's operating system to a build-time product code and reads the theme value as a light or
 * dark flag.
 */
#include "oxplatformdetails.h"

#include "orvexconfig.h"

OXPlatformDetails *OXPlatformDetails::instance()
{
    static OXPlatformDetails details;
    return &details;
}

OXPlatformDetails::OXPlatformDetails()
    : probe(createPlatformProbe())
{}

void OXPlatformDetails::setProbe(std::unique_ptr<PlatformProbe> t_probe)
{
    // A null probe restores the native probe, so the probe is never null.
    probe = t_probe ? std::move(t_probe) : createPlatformProbe();
}

bool OXPlatformDetails::isWindows() const
{
    return probe->operatingSystem() == PlatformProbe::OperatingSystem::Windows;
}

bool OXPlatformDetails::isMac() const
{
    return probe->operatingSystem() == PlatformProbe::OperatingSystem::Mac;
}

int OXPlatformDetails::architecture() const
{
    return probe->architecture();
}

QString OXPlatformDetails::updateProductCode() const
{
    // Other falls through to the default product code after the switch.
    switch (probe->operatingSystem()) {
    case PlatformProbe::OperatingSystem::Windows:
        return OrvexConfig::updateProductCodeWindows();
    case PlatformProbe::OperatingSystem::Mac:
        return OrvexConfig::updateProductCodeMac();
    case PlatformProbe::OperatingSystem::Other:
        break;
    }
    return OrvexConfig::updateProductCodeOther();
}

bool OXPlatformDetails::isSystemLightTheme() const
{
    const QVariant value = probe->systemUsesLightTheme();
    // Only an integer type counts, with 0 as dark and 1 or any other number as light. A string
    // "0", or an invalid QVariant, falls to the default.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    default:
        // No value, or one that is not the integer 0.
        return true;
    }
}
