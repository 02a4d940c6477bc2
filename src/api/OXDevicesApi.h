/*
 * Declares the endpoint for per-device data as one operation list expanded into signals. Each
 * entry gives a success, an error and a full error signal; moc sees all successes first, then all
 * errors, then all full errors, each group in list order. Only the management options have a
 * request and a callback here. Forward declarations are enough because every result type is a
 * pointer.
 */
#pragma once

#include "OXApiEndpoint.h"
#include "OXApiSignals.h"

namespace Orvex {

class OXDevice;
class OXJob;
class OXNodeActivitiesResponse;
class OXAlert;
class OXDiskDrive;
class OXOSPatch;
class OXSoftwarePatch;
class OXLoggedOnUser;
class OXProcessor;
class OXWindowsService;
class OXApplication;
class OXVolume;

// RESULT entries give Signal(T summary), SignalE(T summary, error_type, error_str) and
// SignalEFull(worker, error_type, error_str). The NODE entry also adds int node_id to its first
// and last signal. Moving an entry moves its signals in the meta object.
#define OX_DEVICES_API_OPERATIONS(X)                                                                                   \
    X(RESULT, getDevice, (OXDevice *))                                                                                 \
    X(RESULT, getDeviceActiveJobs, (QList<OXJob *> *))                                                                 \
    X(RESULT, getDeviceActivities, (OXNodeActivitiesResponse *))                                                       \
    X(RESULT, getDeviceAlerts, (QList<OXAlert *> *))                                                                   \
    X(RESULT, getDeviceDiskDrives, (QList<OXDiskDrive *> *))                                                           \
    X(RESULT, getDeviceInstalledOSPatches, (QList<OXOSPatch *> *))                                                     \
    X(RESULT, getDeviceInstalledSoftwarePatches, (QList<OXSoftwarePatch *> *))                                         \
    X(RESULT, getDeviceLastLoggedOnUser, (OXLoggedOnUser *))                                                           \
    X(RESULT, getDevicePendingFailedRejectedOSPatches, (QList<OXOSPatch *> *))                                         \
    X(RESULT, getDevicePendingFailedRejectedSoftwarePatches, (QList<OXSoftwarePatch *> *))                             \
    X(RESULT, getDeviceProcessors, (QList<OXProcessor *> *))                                                           \
    X(RESULT, getDeviceServices, (QList<OXWindowsService *> *))                                                        \
    X(RESULT, getDeviceSoftware, (QList<OXApplication *> *))                                                           \
    X(RESULT, getDeviceVolumes, (QList<OXVolume *> *))                                                                 \
    X(NODE, getDeviceManagementOptions, (QList<QString *> *))

// Per-device data. Only the management options are requested; the other operations
// exist as signals.
class OXDevicesApi : public OXApiEndpoint
{
    Q_OBJECT

public:
    OXDevicesApi(const QString &t_host, const QString &t_basePath);

    // GET /v2/device/{id}/remoting/options; the id comes back as node_id.
    void getDeviceManagementOptions(qint32 id);
    // Handles the reply to getDeviceManagementOptions and needs the node_id property that method
    // set on the worker.
    void getDeviceManagementOptionsCallback(OXHttpRequestWorker *worker);

Q_SIGNALS:
    // Expands to the signals only; the callback above is declared by hand, not through
    // OX_API_CALLBACK_SLOTS.
    OX_API_SIGNALS(OX_DEVICES_API_OPERATIONS)
};

} // namespace Orvex
