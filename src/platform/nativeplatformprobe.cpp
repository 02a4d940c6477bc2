/*
 * Answers platform questions from compile-time checks and, on Windows only, from the current
 * user's registry.
 */
#include "nativeplatformprobe.h"

#include <QSettings>
#include <QSysInfo>

PlatformProbe::OperatingSystem NativePlatformProbe::operatingSystem() const
{
#if defined(Q_OS_WIN)
    return OperatingSystem::Windows;
#elif defined(Q_OS_MACOS)
    return OperatingSystem::Mac;
#else
    return OperatingSystem::Other;
#endif
}

int NativePlatformProbe::architecture() const
{
    // This is the pointer width of the build in bits, 32 or 64, not of the machine it runs on.
    return QSysInfo::WordSize;
}

QVariant NativePlatformProbe::systemUsesLightTheme() const
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QString name = QStringLiteral("SystemUsesLightTheme");
    // An absent value or a non-Windows build gives an invalid QVariant.
    return personalize.contains(name) ? personalize.value(name) : QVariant();
#else
    return QVariant();
#endif
}
