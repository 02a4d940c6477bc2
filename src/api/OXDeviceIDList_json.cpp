// The hand-written departure of the device id list; the rest of the class is written
// from its schema (src/api/schema).

#include "OXDeviceIDList.h"

namespace Orvex {

// Unlike every other list, this one counts once it was set, even empty.
bool OXDeviceIDList::hasAnyValue() const
{
    return devicesIsSet || (devices != nullptr && !devices->isEmpty());
}

} // namespace Orvex
