/*
 * Declares the inventory report queries as an X-macro list of kind, name and result type. The list
 * is expanded inside Q_SIGNALS into the class's signals; the class has no request methods and no
 * slots.
 */
#pragma once

#include "OXApiSignals.h"
#include "OXHttpRequestWorker.h"

#include <QNetworkReply>
#include <QObject>

namespace Orvex {

// Each report class is only declared, since the list uses them only as pointers.
class OXAntivirusStatusReport;
class OXAntivirusThreatsReport;
class OXComputerSystemsReport;
class OXDeviceHealthReport;
class OXDiskDriveReport;
class OXOSPatchReport;
class OXSoftwarePatchReport;
class OXLoggedOnUsersReport;
class OXOperatingSystemsReport;
class OXProcessorReport;
class OXRAIDControllerReport;
class OXRAIDDriveReport;
class OXSoftwareReport;
class OXVolumesReport;
class OXWindowsServiceReport;

// Seventeen entries, all of kind RESULT, each with one result argument. The installed query and
// the pending, failed or rejected query share a report type: OXOSPatchReport for the operating
// system and OXSoftwarePatchReport for software. Receivers therefore tell these queries apart by
// signal, not by type.
#define OX_QUERIES_API_OPERATIONS(X)                                                                                   \
    X(RESULT, getAntivirusStatusReport, (OXAntivirusStatusReport *))                                                   \
    X(RESULT, getAntivirusThreats, (OXAntivirusThreatsReport *))                                                       \
    X(RESULT, getComputerSystems, (OXComputerSystemsReport *))                                                         \
    X(RESULT, getDeviceHealthReport, (OXDeviceHealthReport *))                                                         \
    X(RESULT, getDiskDrives, (OXDiskDriveReport *))                                                                    \
    X(RESULT, getInstalledOSPatches, (OXOSPatchReport *))                                                              \
    X(RESULT, getInstalledSoftwarePatches, (OXSoftwarePatchReport *))                                                  \
    X(RESULT, getLastLoggedOnUsersReport, (OXLoggedOnUsersReport *))                                                   \
    X(RESULT, getOperatingSystems, (OXOperatingSystemsReport *))                                                       \
    X(RESULT, getPendingFailedRejectedOSPatches, (OXOSPatchReport *))                                                  \
    X(RESULT, getPendingFailedRejectedSoftwarePatches, (OXSoftwarePatchReport *))                                      \
    X(RESULT, getProcessors, (OXProcessorReport *))                                                                    \
    X(RESULT, getRAIDControllerReport, (OXRAIDControllerReport *))                                                     \
    X(RESULT, getRAIDDriveReport, (OXRAIDDriveReport *))                                                               \
    X(RESULT, getSoftware, (OXSoftwareReport *))                                                                       \
    X(RESULT, getVolumes, (OXVolumesReport *))                                                                         \
    X(RESULT, getWindowsServicesReport, (OXWindowsServiceReport *))

// The service's inventory report queries, declared for the completeness of the client's
// signal interface; nothing sends their requests or creates it.
class OXQueriesApi : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Adding an entry to the list above is enough to add its signals here; this line itself needs
    // no change.
    OX_API_SIGNALS(OX_QUERIES_API_OPERATIONS)
};

} // namespace Orvex
