/*
 * Picks the store at compile time: the Run key store on Windows builds, the XDG autostart store on
 * every other build.
 */
#include "startatloginstore.h"

#ifdef Q_OS_WIN
#include "windowsrunkeystore.h"
#else
#include "xdgautostartstore.h"
#endif

std::unique_ptr<StartAtLoginStore> createPlatformStartAtLoginStore()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsRunKeyStore>();
#else
    return std::make_unique<XdgAutostartStore>();
#endif
}
