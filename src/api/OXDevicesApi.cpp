/*
 * Sends the one device request this endpoint makes and turns its reply into signals. The device id
 * rides on the worker as its node_id property from the request to the callback, which hands the
 * string list and that id to deliver.
 */
#include "OXDevicesApi.h"

#include "OXHelpers.h"

namespace Orvex {

OXDevicesApi::OXDevicesApi(const QString &t_host, const QString &t_basePath)
    : OXApiEndpoint(t_host, t_basePath)
{}

void OXDevicesApi::getDeviceManagementOptions(qint32 id)
{
    QString fullPath = url(QStringLiteral("/v2/device/{id}/remoting/options"));
    setPathParameter(fullPath, QStringLiteral("id"), paramString(id));

    OXHttpRequestWorker *worker = newWorker();
    OXHttpRequestInput input(fullPath, QStringLiteral("GET"));
    // Set before send so the callback can read the id back; a worker without it would read 0.
    worker->setProperty("node_id", id);
    copyDefaultHeaders(input);
    send(this, worker, input, &OXDevicesApi::getDeviceManagementOptionsCallback);
}

void OXDevicesApi::getDeviceManagementOptionsCallback(OXHttpRequestWorker *worker)
{
    Reply reply = takeReply(worker);
    const int nodeId = worker->property("node_id").toInt();
    // Under the NODE shape, nodeId trails the success and full error signals; the plain error
    // signal has no node_id.
    deliver(this, worker, reply, stringList(reply), OX_API_SIGNAL_TRIPLE(OXDevicesApi, getDeviceManagementOptions),
            nodeId);
}

} // namespace Orvex
