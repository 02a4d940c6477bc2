/*
 * Each call builds a new NativePlatformProbe, owned by the caller through the returned pointer.
 */
#include "platformprobe.h"

#include "nativeplatformprobe.h"

std::unique_ptr<PlatformProbe> createPlatformProbe()
{
    return std::make_unique<NativePlatformProbe>();
}
