#pragma once

#include "OXApiEndpoint.h"
#include "OXApiSignals.h"

namespace Orvex {

class OXDeviceLink;
class OXDeviceScriptingOptions;
class OXLink;
class OXLocation;
class OXOrganizationDetailed;

#define OX_MANAGEMENT_API_OPERATIONS(X)                                                                                \
    X(NONE, configureWebhook, ())                                                                                      \
    X(NONE, controlWindowsService, ())                                                                                 \
    X(RESULT, createLocationForOrganization, (OXLocation *))                                                           \
    X(RESULT, createOrganization, (OXOrganizationDetailed *))                                                          \
    X(NONE, disableWebhook, ())                                                                                        \
    X(RESULT, getDeviceLink, (OXDeviceLink *))                                                                         \
    X(RESULT, getInstallerForLocation, (OXLink *))                                                                     \
    X(NONE, nodeApprovalOperation, ())                                                                                 \
    X(NONE, rebootDevices, ())                                                                                         \
    X(RESULT, requestScriptingOptions, (OXDeviceScriptingOptions *))                                                   \
    X(NONE, resetAlert, ())                                                                                            \
    X(NONE, resetAlertSetActivityData, ())                                                                             \
    X(NONE, runScriptOnDevice, ())                                                                                     \
    X(NONE, setWindowsServiceConfiguration, ())                                                                        \
    X(NONE, updateDevice, ())                                                                                          \
    X(RESULT, updateLocation, (OXLocation *))                                                                          \
    X(RESULT, updateNodeRolePolicyAssignmentForOrganization, (QList<qint32> *))                                        \
    X(NONE, updateOrganization, ())                                                                                    \
    X(RESULT, requestDeviceSession, (OXLink *))

// Links, remote sessions and scripting options of one device. Only those three are
// requested; the other operations exist as signals.
class OXManagementApi : public OXApiEndpoint
{
    Q_OBJECT

public:
    // The session type of the latest requestDeviceSession sent through this object.
    QString lastSessionType;

    OXManagementApi(const QString &t_host, const QString &t_basePath);

    // GET /v2/device/{id}/dashboard-url?redirect=true|false
    void getDeviceLink(qint32 id, bool redirect);
    // POST /v2/device/{id}/session/{type} with body, "{}" when it is empty.
    void requestDeviceSession(qint32 id, const QString &type, const QString &body);
    // GET /v2/device/{id}/scripting/options?lang=...
    void requestScriptingOptions(qint32 id, const QString &lang);

    // While a session answer is being delivered: the type of the request it answers (also
    // the worker's "session_type" property). lastSessionType names the latest request
    // sent, which differs when several session requests are in flight. Empty otherwise.
    QString answeredSessionType() const { return m_answeredSessionType; }
    // While any answer of this object is being delivered: the device id of the request it
    // answers (also the worker's "node_id" property), so that a receiver can drop an answer
    // for a device it no longer shows. 0 otherwise.
    qint32 answeredNodeId() const { return m_answeredNodeId; }

    void getDeviceLinkCallback(OXHttpRequestWorker *worker);
    void requestDeviceSessionCallback(OXHttpRequestWorker *worker);
    void requestScriptingOptionsCallback(OXHttpRequestWorker *worker);

Q_SIGNALS:
    OX_API_SIGNALS(OX_MANAGEMENT_API_OPERATIONS)

private:
    // A worker for a request about the device id, tagged with it.
    OXHttpRequestWorker *newDeviceWorker(qint32 id);
    // Sends a GET about a device with the default headers.
    void sendDeviceGet(qint32 id, const QString &url, void (OXManagementApi::*callback)(OXHttpRequestWorker *));
    // Delivers through the given callback body with the answered values of the worker set.
    template <typename Deliver>
    void deliverAnswer(OXHttpRequestWorker *worker, Deliver deliver);

    QString m_answeredSessionType;
    qint32 m_answeredNodeId = 0;
};

} // namespace Orvex
