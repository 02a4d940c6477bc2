/*
 * Declares the system endpoint on OXApiEndpoint with one X-macro list that drives both its signals
 * and its callback slots. Each entry therefore needs a matching <name>Callback definition. Public
 * request methods cover six of the nineteen entries.
 */
#pragma once

#include "OXApiEndpoint.h"
#include "OXApiSignals.h"

namespace Orvex {

class OXActivitiesResponse;
class OXAlert;
class OXAppVersionComponent;
class OXDevice;
class OXDeviceSearchResults;
class OXGroup;
class OXJob;
class OXLocationWithOrganizationRef;
class OXNodeRole;
class OXNodeWithDetailedReferences;
class OXOrganization;
class OXOrganizationDetailed;
class OXPolicy;
class OXScheduledTask;
class OXSoftwareProduct;
class OXUser;

// Each entry gives a kind, a name and the result argument types. The ORG kind is used only by
// getDevicesDetailed, whose signals return the orgId of its request. NONE entries carry no result,
// and getAppLatestVersion delivers a map keyed by QString pointers.
#define OX_SYSTEM_API_OPERATIONS(X)                                                                                    \
    X(RESULT, getActiveJobs, (QList<OXJob *> *))                                                                       \
    X(RESULT, getActivities, (OXActivitiesResponse *))                                                                 \
    X(RESULT, getAlerts, (QList<OXAlert *> *))                                                                         \
    X(NONE, getAttachment, ())                                                                                         \
    X(RESULT, getDevices, (QList<OXNodeWithDetailedReferences *> *))                                                   \
    X(ORG, getDevicesDetailed, (QList<OXDevice *> *))                                                                  \
    X(RESULT, getGroups, (QList<OXGroup *> *))                                                                         \
    X(RESULT, getLocations, (QList<OXLocationWithOrganizationRef *> *))                                                \
    X(RESULT, getNodeRoles, (QList<OXNodeRole *> *))                                                                   \
    X(RESULT, getOrganizations, (QList<OXOrganization *> *))                                                           \
    X(RESULT, getOrganizationsDetailed, (QList<OXOrganizationDetailed *> *))                                           \
    X(RESULT, getPolicies, (QList<OXPolicy *> *))                                                                      \
    X(RESULT, getScheduledTasks, (QList<OXScheduledTask *> *))                                                         \
    X(RESULT, getSoftwareProducts, (QList<OXSoftwareProduct *> *))                                                     \
    X(RESULT, getUsers, (QList<OXUser *> *))                                                                           \
    X(RESULT, getAppLatestVersion, (QMap<QString *, OXAppVersionComponent *> *))                                       \
    X(RESULT, getUserProfile, (OXUser *))                                                                              \
    X(RESULT, searchDevices, (OXDeviceSearchResults *))                                                                \
    X(NONE, revokeToken, ())

// The service's system-wide operations: organizations, devices and their search, the
// signed-in user, the latest application version and token revocation. The other
// operations of the list exist as callbacks and signals only.
class OXSystemApi : public OXApiEndpoint
{
    Q_OBJECT

public:
    // Host and base path go to OXApiEndpoint; revokeToken is the one request built from host
    // without url().
    OXSystemApi(const QString &t_host, const QString &t_basePath);

    // codes is sent as one query parameter, even when empty.
    void getAppLatestVersion(const QString &codes);
    // orgId comes back as org_id on every signal of the call.
    void getDevicesDetailed(const QString &df, const QString &rawQuery, qint64 orgId, int pageSize, int after);
    // Zero or negative values leave the parameter out.
    void getOrganizations(int pageSize, int after);
    void getUserProfile();
    // q is always sent; limit is sent only above zero, and expand only when not empty.
    void searchDevices(const QString &q, int limit, const QString &expand);
    // Sent to host + pathPrefix + "/revoke", without the default headers.
    void revokeToken(const QString &pathPrefix, const QString &clientId, const QString &tokenTypeHint,
                     const QString &token);

Q_SIGNALS:
    // The signals and the slots come from the same list, so their names and order stay in step.
    OX_API_SIGNALS(OX_SYSTEM_API_OPERATIONS)

public Q_SLOTS:
    // Declares one callback slot per entry, and each must be defined in OXSystemApi.cpp.
    OX_API_CALLBACK_SLOTS(OX_SYSTEM_API_OPERATIONS)
};

} // namespace Orvex
