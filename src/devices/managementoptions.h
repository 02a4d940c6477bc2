#pragma once

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>

#include <functional>

namespace Orvex {
class OXDevicesApi;
} // namespace Orvex

class DeviceFilterModel;

// The management options of the device the user points at: asked of the service once per
// device and shown list, and written into the device's row when they arrive. The
// controller owns it and forwards its options slots to it.
class ManagementOptions : public QObject
{
    Q_OBJECT

public:
    // t_connectReplies connects the replies of every devices endpoint object made here.
    explicit ManagementOptions(std::function<void(Orvex::OXDevicesApi *)> t_connectReplies,
                               QObject *t_parent = nullptr);

    // Asks for the device's options unless they have been asked for already.
    void request(int t_nodeId);
    // The service's options of the device go into its row of t_filter's source; true when
    // they changed the row t_selectedIndex of t_filter names.
    bool apply(const QList<QString *> *t_summary, int t_nodeId, DeviceFilterModel *t_filter, int t_selectedIndex);
    // A failed request: the device is asked again the next time it is pointed at.
    void onRequestFailed(int t_nodeId);
    // The endpoint of the current token goes; replies still in flight on it arrive.
    void forgetDevicesApi();
    // The endpoint goes and t_listener hears nothing more of it.
    void dropDevicesApi(const QObject *t_listener);
    // The next pointing at any device asks the service again.
    void forgetOptionsRequest();

private:
    // The row of the shown list's source model that holds the device; invalid when none.
    static QModelIndex sourceRowOfNode(const DeviceFilterModel *t_filter, int t_nodeId);
    // The row is the one the selected index of the shown list names.
    static bool isCurrentDeviceRow(const DeviceFilterModel *t_filter, int t_selectedIndex,
                                   const QModelIndex &t_sourceRow);

    std::function<void(Orvex::OXDevicesApi *)> connectReplies;
    Orvex::OXDevicesApi *devicesApi = nullptr;
    int lastOptionsNodeId = 0;
};
