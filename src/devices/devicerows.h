#pragma once

#include "cacheddevice.h"
#include "devicerowitem.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QVector>

namespace Orvex {
class OXDevice;
class OXDeviceSearchMatch;
} // namespace Orvex

// Builds the rows of the device list and their texts from the devices of an organization's
// list or from search matches, and the form the device cache keeps of either.
class DeviceRowBuilder
{
    // The row texts keep the translation context they have always been translated in.
    Q_DECLARE_TR_FUNCTIONS(Dashboard)

public:
    DeviceRowBuilder() = delete;

    // The rows of the device list, built from a device of an organization's list or from
    // a search match.
    static DeviceRowItem deviceRowFromDevice(const Orvex::OXDevice &t_device);
    static DeviceRowItem deviceRowFromSearchMatch(const Orvex::OXDeviceSearchMatch &t_match);
    // What the device cache keeps of a list, in list order; null entries are left out.
    static QVector<CachedDevice> cachedDevicesFrom(const QList<Orvex::OXDevice *> &t_devices);
    static QVector<CachedDevice> cachedMatchesFrom(const QList<Orvex::OXDeviceSearchMatch *> &t_matches);
    // The rows of a whole list, in list order. Safe on any thread: the rows of a large
    // reply are built off the GUI thread.
    static QVector<DeviceRowItem> deviceRowsFromDevices(const QVector<CachedDevice> &t_devices);
    static QVector<DeviceRowItem> deviceRowsFromSearchMatches(const QVector<CachedDevice> &t_matches);
    // The image URL of a node class's icon.
    static QString iconForNodeClass(const QString &t_nodeClass);
};
