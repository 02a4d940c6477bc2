/*
 * Builds the system-wide REST requests, sends them and turns their replies into signals. Each
 * request method assembles an address from url() or, for token revocation, from host, and appends
 * only the parameters that were given. It then sends the request with its callback slot; the
 * worker carries per-call state such as org_id. Callbacks take the reply and check its JSON shape
 * where a wrong shape would do harm. They then build the result models and deliver them with the
 * reply through the matching signal triple.
 */
#include "OXSystemApi.h"

#include "ApiErrorResponseHandler.h"
#include "OXActivitiesResponse.h"
#include "OXAlert.h"
#include "OXAppVersionComponent.h"
#include "OXDevice.h"
#include "OXDeviceSearchResults.h"
#include "OXGroup.h"
#include "OXHelpers.h"
#include "OXJob.h"
#include "OXLocationWithOrganizationRef.h"
#include "OXNodeRole.h"
#include "OXNodeWithDetailedReferences.h"
#include "OXOrganization.h"
#include "OXOrganizationDetailed.h"
#include "OXPolicy.h"
#include "OXScheduledTask.h"
#include "OXSoftwareProduct.h"
#include "OXUser.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

namespace Orvex {

namespace {

// The version reply names download addresses that may be signed: the log keeps each
// address without its query and fragment.
QString withoutUrlQueries(const QString &t_text)
{
    static const QRegularExpression signedPart(QStringLiteral("(https?:[^\"?#\\s]*)[?#][^\"\\s]*"),
                                               QRegularExpression::CaseInsensitiveOption);
    // A copy is needed because QString::replace works in place and the argument is const.
    QString text = t_text;
    return text.replace(signedPart, QStringLiteral("\\1"));
}

} // namespace

// The host is also read directly by revokeToken, which builds its address from host plus a
// caller's prefix.
OXSystemApi::OXSystemApi(const QString &t_host, const QString &t_basePath)
    : OXApiEndpoint(t_host, t_basePath)
{}

void OXSystemApi::getAppLatestVersion(const QString &codes)
{
    // codes is always added, even when empty, and the log line goes through loggableUrl rather
    // than the raw address.
    QString fullPath = url(QStringLiteral("/v2/components"));
    addQueryParameter(fullPath, QStringLiteral("codes"), codes);
    qDebug() << "Check updates request:" << OXHttpRequestWorker::loggableUrl(QUrl(fullPath, QUrl::TolerantMode));

    sendGet(this, fullPath, &OXSystemApi::getAppLatestVersionCallback);
}

void OXSystemApi::getDevicesDetailed(const QString &df, const QString &rawQuery, qint64 orgId, int pageSize, int after)
{
    QString fullPath = url(QStringLiteral("/v2/devices-detailed"));
    // Empty strings and page values of zero or below are left out: with pageSize 0 and after 0 the
    // address carries no paging parameters. rawQuery goes through addRawQuery rather than as one
    // named parameter.
    if (!df.isEmpty())
        addQueryParameter(fullPath, QStringLiteral("df"), df);
    if (!rawQuery.isEmpty())
        addRawQuery(fullPath, rawQuery);
    if (pageSize > 0)
        addQueryParameter(fullPath, QStringLiteral("pageSize"), paramString(qint32(pageSize)));
    if (after > 0)
        addQueryParameter(fullPath, QStringLiteral("after"), paramString(qint32(after)));

    // Sent by hand instead of through sendGet so that orgId can ride on the worker as org_id for
    // the callback to read back.
    OXHttpRequestWorker *worker = newWorker();
    OXHttpRequestInput input(fullPath, QStringLiteral("GET"));
    worker->setProperty("org_id", qlonglong(orgId));
    copyDefaultHeaders(input);
    send(this, worker, input, &OXSystemApi::getDevicesDetailedCallback);
}

void OXSystemApi::getOrganizations(int pageSize, int after)
{
    QString fullPath = url(QStringLiteral("/v2/organizations"));
    // Same rule as the detailed device listing: page values of zero or below are not sent.
    if (pageSize > 0)
        addQueryParameter(fullPath, QStringLiteral("pageSize"), paramString(qint32(pageSize)));
    if (after > 0)
        addQueryParameter(fullPath, QStringLiteral("after"), paramString(qint32(after)));

    sendGet(this, fullPath, &OXSystemApi::getOrganizationsCallback);
}

void OXSystemApi::getUserProfile()
{
    sendGet(this, url(QStringLiteral("/v2/me")), &OXSystemApi::getUserProfileCallback);
}

void OXSystemApi::searchDevices(const QString &q, int limit, const QString &expand)
{
    QString fullPath = url(QStringLiteral("/v2/devices/search"));
    // q is added even when empty, unlike limit and expand.
    addQueryParameter(fullPath, QStringLiteral("q"), q);
    if (limit > 0)
        addQueryParameter(fullPath, QStringLiteral("limit"), paramString(qint32(limit)));
    if (!expand.isEmpty())
        addQueryParameter(fullPath, QStringLiteral("expand"), expand);
    qDebug() << "Search devices request:" << OXHttpRequestWorker::loggableUrl(QUrl(fullPath, QUrl::TolerantMode));

    sendGet(this, fullPath, &OXSystemApi::searchDevicesCallback);
}

void OXSystemApi::revokeToken(const QString &pathPrefix, const QString &clientId, const QString &tokenTypeHint,
                              const QString &token)
{
    // Addressed from host plus pathPrefix, not through url(). client_id goes in the query, and the
    // token and its type hint go in the form body.
    QString fullPath = host + pathPrefix + QStringLiteral("/revoke");
    addQueryParameter(fullPath, QStringLiteral("client_id"), clientId);

    OXHttpRequestWorker *worker = newWorker();
    OXHttpRequestInput input(fullPath, QStringLiteral("POST"));
    // The revocation is authorised by the token itself: no default headers.
    input.addFormVar(QStringLiteral("token_type_hint"), tokenTypeHint);
    input.addFormVar(QStringLiteral("token"), token);
    send(this, worker, input, &OXSystemApi::revokeTokenCallback);
}

// Callbacks, in the order of the signal list.

void OXSystemApi::getActiveJobsCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXJob>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getActiveJobs));
}

void OXSystemApi::getActivitiesCallback(OXHttpRequestWorker *worker)
{
    deliverModel<OXActivitiesResponse>(this, worker, "OXActivitiesResponse",
                                       OX_API_SIGNAL_TRIPLE(OXSystemApi, getActivities));
}

void OXSystemApi::getAlertsCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXAlert>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getAlerts));
}

void OXSystemApi::getAttachmentCallback(OXHttpRequestWorker *worker)
{
    // getAttachment is a NONE entry, so the reply goes out with no result argument.
    Reply reply = takeReply(worker);
    deliver(this, worker, reply, OX_API_SIGNAL_TRIPLE(OXSystemApi, getAttachment));
}

void OXSystemApi::getDevicesCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXNodeWithDetailedReferences>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getDevices));
}

void OXSystemApi::getDevicesDetailedCallback(OXHttpRequestWorker *worker)
{
    // This is the orgId stored by getDevicesDetailed, so each signal of the call carries the
    // organization it was asked for.
    const qlonglong orgId = worker->property("org_id").toInt();
    // parseList runs through parseAway, and the lambda then receives the reply and the parsed
    // devices. The readability check comes before deliver, which takes the list's address.
    parseAway(worker, &parseList<OXDevice>, [this, worker, orgId](Reply &reply, ParsedModels<OXDevice> &parsed) {
        failUnlessReadable(reply, parsed.readable, worker, "getDevicesDetailed");
        deliver(this, worker, reply, &parsed.models, OX_API_SIGNAL_TRIPLE(OXSystemApi, getDevicesDetailed), orgId);
    });
}

void OXSystemApi::getGroupsCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXGroup>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getGroups));
}

void OXSystemApi::getLocationsCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXLocationWithOrganizationRef>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getLocations));
}

void OXSystemApi::getNodeRolesCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXNodeRole>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getNodeRoles));
}

void OXSystemApi::getOrganizationsCallback(OXHttpRequestWorker *worker)
{
    // A proxy's page or an object is no list of organizations: read as one, it would
    // empty the list and drop the selection.
    Reply reply = takeReply(worker);
    // Only a JSON array passes; anything else goes through failUnlessReadable before the same
    // reply reaches deliver.
    failUnlessReadable(reply, reply.document().isArray(), worker, "getOrganizations");
    deliver(this, worker, reply, modelList<OXOrganization>(reply), OX_API_SIGNAL_TRIPLE(OXSystemApi, getOrganizations));
}

void OXSystemApi::getOrganizationsDetailedCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXOrganizationDetailed>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getOrganizationsDetailed));
}

void OXSystemApi::getPoliciesCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXPolicy>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getPolicies));
}

void OXSystemApi::getScheduledTasksCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXScheduledTask>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getScheduledTasks));
}

void OXSystemApi::getSoftwareProductsCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXSoftwareProduct>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getSoftwareProducts));
}

void OXSystemApi::getUsersCallback(OXHttpRequestWorker *worker)
{
    deliverList<OXUser>(this, worker, OX_API_SIGNAL_TRIPLE(OXSystemApi, getUsers));
}

void OXSystemApi::getAppLatestVersionCallback(OXHttpRequestWorker *worker)
{
    Reply reply = takeReply(worker);
    // A failure or a page that is no version list is an error page: no more of it than a
    // failed request's log line takes.
    const bool versionList = reply.error_type == QNetworkReply::NoError && reply.document().isObject();
    qDebug() << "Check updates response:"
             << withoutUrlQueries(versionList ? reply.text() : ApiErrorResponseHandler::loggableBody(reply.body));
    deliver(this, worker, reply, modelMap<OXAppVersionComponent>(reply),
            OX_API_SIGNAL_TRIPLE(OXSystemApi, getAppLatestVersion));
}

void OXSystemApi::getUserProfileCallback(OXHttpRequestWorker *worker)
{
    // A profile that is no object tells no user type: read as one, a technician would get
    // an end user's mode.
    Reply reply = takeReply(worker);
    // Only a JSON object passes; the model is built from the same reply afterwards.
    failUnlessReadable(reply, reply.document().isObject(), worker, "getUserProfile");
    deliver(this, worker, reply, model<OXUser>(reply, "OXUser"), OX_API_SIGNAL_TRIPLE(OXSystemApi, getUserProfile));
}

void OXSystemApi::searchDevicesCallback(OXHttpRequestWorker *worker)
{
    // The search results are one object: parseObject fills parsed, and first() hands its model to
    // deliver after the readability check.
    parseAway(worker, &parseObject<OXDeviceSearchResults>,
              [this, worker](Reply &reply, ParsedModels<OXDeviceSearchResults> &parsed) {
                  failUnlessReadable(reply, parsed.readable, worker, "searchDevices");
                  deliver(this, worker, reply, parsed.first(), OX_API_SIGNAL_TRIPLE(OXSystemApi, searchDevices));
              });
}

void OXSystemApi::revokeTokenCallback(OXHttpRequestWorker *worker)
{
    Reply reply = takeReply(worker);
    // On success the log shows only the size of worker->response, never the body; on failure it
    // shows the error string.
    if (reply.error_type == QNetworkReply::NoError)
        qDebug() << QStringLiteral("Success! %1 bytes").arg(worker->response.size());
    else
        qDebug() << QStringLiteral("Error: ") + reply.error_str;
    deliver(this, worker, reply, OX_API_SIGNAL_TRIPLE(OXSystemApi, revokeToken));
}

} // namespace Orvex
