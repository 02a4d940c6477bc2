/*
 * Answers platform questions from compile-time macros and QSysInfo, through one function-local
 * instance.
 */
#include "oxplatformdetails.h"

#include <QSysInfo>

OXPlatformDetails *OXPlatformDetails::instance()
{
    static OXPlatformDetails details;
    return &details;
}

bool OXPlatformDetails::isWindows() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool OXPlatformDetails::isMac() const
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

int OXPlatformDetails::architecture() const
{
    // This is the pointer width of the build in bits, 32 or 64, not the word size of the running
    // system.
    return QSysInfo::WordSize;
}

bool OXPlatformDetails::isSystemLightTheme() const
{
    return true;
}
