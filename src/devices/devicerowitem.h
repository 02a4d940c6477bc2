#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One row of the device list as the main window draws it. A plain value: the list model
// keeps copies and hands copies out.
struct DeviceRowItem
{
    QString displayName;
    // Display text of the node class.
    QString nodeType;
    bool offline = false;
    // Image URL of the node-class icon.
    QString deviceIcon;
    // Multi-line details for the row's tooltip; empty when there are none.
    QString info;
    // The line under the node type: the last logged-in user, or what a search matched.
    QString lastUserName;
    int nodeId = 0;
    // The remote actions the device offers, as the service names them ("rdp", "terminal" ...).
    QStringList managementOptions;

    bool operator==(const DeviceRowItem &t_other) const;
    bool operator!=(const DeviceRowItem &t_other) const { return !(*this == t_other); }
};

Q_DECLARE_METATYPE(DeviceRowItem)
