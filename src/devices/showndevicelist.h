#pragma once

#include "devicerowitem.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class DeviceFilterModel;
class DeviceListModel;

// The device list the main window shows: a DeviceListModel with the DeviceFilterModel over
// it. Every new list is a new pair; the old one goes once the event loop has moved on, since
// whatever runs in this turn may still hold it. The controller owns it and keeps the shown
// filter as its filterList property.
class ShownDeviceList : public QObject
{
    Q_OBJECT

public:
    // t_show hands each new filter to the controller, after the filter text has been set.
    explicit ShownDeviceList(std::function<void(DeviceFilterModel *)> t_show, QObject *t_parent = nullptr);
    ~ShownDeviceList() override;

    // An organization's devices, sorted by name; t_filterText, when not empty, goes on
    // filtering them.
    void showDevices(const QVector<DeviceRowItem> &t_rows, const QString &t_filterText);
    // Search matches, in the service's order.
    void showSearchMatches(const QVector<DeviceRowItem> &t_rows, const QString &t_filterText);
    // The filter shown; null before the first list.
    DeviceFilterModel *filter() const;

private:
    void show(DeviceListModel *t_list, DeviceFilterModel *t_filter, const QString &t_filterText);

    std::function<void(DeviceFilterModel *)> showFilter;
    DeviceListModel *list = nullptr;
    DeviceFilterModel *shownFilter = nullptr;
};
