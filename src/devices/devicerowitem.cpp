/*
 * Compares two device rows on all eight fields, so a change of any shown text, icon, state, id or
 * action makes them differ.
 */
#include "devicerowitem.h"

bool DeviceRowItem::operator==(const DeviceRowItem &t_other) const
{
    return displayName == t_other.displayName && nodeType == t_other.nodeType && offline == t_other.offline
           && deviceIcon == t_other.deviceIcon && info == t_other.info && lastUserName == t_other.lastUserName
           && nodeId == t_other.nodeId && managementOptions == t_other.managementOptions;
}
