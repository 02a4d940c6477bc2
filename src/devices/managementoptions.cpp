/*
 * Asks the service for a device's management options through one devices endpoint object, made on
 * first use for the signed-in session, and writes the answer into that device's row of the shown
 * list's source model. lastOptionsNodeId keeps the same device from being asked again while it
 * stays the last one asked. A failed request or forgetOptionsRequest sets it back to 0, so the
 * next request goes out. forgetDevicesApi and dropDevicesApi let the endpoint go, so the next
 * request builds a new one with the session's current authorization value.
 */
#include "managementoptions.h"

#include "OXDevicesApi.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "oxusersession.h"

#include <QDebug>
#include <QStringList>

ManagementOptions::ManagementOptions(std::function<void(Orvex::OXDevicesApi *)> t_connectReplies, QObject *t_parent)
    : QObject(t_parent),
      connectReplies(std::move(t_connectReplies))
{}

void ManagementOptions::request(int t_nodeId)
{
    // Only the last device asked is remembered: pointing at A, then B, then A again sends three
    // requests.
    if (lastOptionsNodeId == t_nodeId)
        return; // asked already
    OXUserSession *session = OXUserSession::instance();
    // Nothing is sent and lastOptionsNodeId stays as it was, so the same device is asked again
    // once a token exists.
    if (session->accessToken.isEmpty()) {
        qDebug() << "Management options need a signed-in session";
        return;
    }
    // The endpoint is parented to this object and its replies are wired by the creator's callback,
    // once per endpoint object.
    if (!devicesApi) {
        devicesApi = new Orvex::OXDevicesApi(session->baseUrl(), session->apiBasePath());
        devicesApi->setParent(this);
        devicesApi->defaultHeaders.insert(QStringLiteral("Authorization"), session->authorizationValue());
        connectReplies(devicesApi);
    }
    devicesApi->getDeviceManagementOptions(t_nodeId);
    lastOptionsNodeId = t_nodeId;
}

bool ManagementOptions::apply(const QList<QString *> *t_summary, int t_nodeId, DeviceFilterModel *t_filter,
                              int t_selectedIndex)
{
    QStringList options;
    // A null summary writes an empty list, which clears the row's options.
    if (t_summary) {
        for (const QString *option : *t_summary) {
            if (!option)
                continue;
            // The service's name of its own remote tool differs from the one the rows use.
            options << (option->compare(QLatin1String("orvex_connect"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("orvexconnect")
                            : *option);
        }
    }
    // The row is looked up by its node id: the selected index moves with every hover and
    // every rebuilt or filtered list, and may name another device by now.
    const QModelIndex row = sourceRowOfNode(t_filter, t_nodeId);
    // The device may have left the list, for example after a filter change or a new list, while
    // its request was out.
    if (!row.isValid())
        return false;
    QAbstractItemModel *source = t_filter->sourceModel();
    if (!source->setData(row, options, DeviceListModel::ManagementOptionsRole))
        return false;
    // False when another device is selected, so the caller knows the row it shows is unchanged.
    return isCurrentDeviceRow(t_filter, t_selectedIndex, row);
}

void ManagementOptions::onRequestFailed(int t_nodeId)
{
    // After a refresh, too.
    if (lastOptionsNodeId == t_nodeId)
        lastOptionsNodeId = 0;
}

void ManagementOptions::forgetDevicesApi()
{
    if (!devicesApi)
        return;
    // Replies still in flight on it are delivered, then it goes.
    devicesApi->deleteWhenIdle();
    devicesApi = nullptr;
}

void ManagementOptions::dropDevicesApi(const QObject *t_listener)
{
    // The listener is cut off first, so replies still delivered while the endpoint goes idle no
    // longer reach it.
    if (devicesApi)
        devicesApi->disconnect(t_listener);
    forgetDevicesApi();
}

void ManagementOptions::forgetOptionsRequest()
{
    lastOptionsNodeId = 0;
}

QModelIndex ManagementOptions::sourceRowOfNode(const DeviceFilterModel *t_filter, int t_nodeId)
{
    const QAbstractItemModel *source = t_filter ? t_filter->sourceModel() : nullptr;
    if (!source)
        return {};
    const int rows = source->rowCount();
    // A linear scan where the first row with the node id wins; a row without the role reads as 0.
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = source->index(row, 0);
        if (source->data(index, DeviceListModel::NodeIdRole).toInt() == t_nodeId)
            return index;
    }
    return {};
}

bool ManagementOptions::isCurrentDeviceRow(const DeviceFilterModel *t_filter, int t_selectedIndex,
                                           const QModelIndex &t_sourceRow)
{
    // An index that is -1 or past the filter's rows is invalid and gives false.
    const QModelIndex current = t_filter->index(t_selectedIndex, 0);
    return current.isValid() && t_filter->mapToSource(current) == t_sourceRow;
}
