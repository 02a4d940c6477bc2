/*
 * Builds the paths of three device requests from their templates and fills in the id and the other
 * parameters. Each request goes out through a fresh worker tagged with the device id, and the
 * session request is also tagged with its type. Each callback runs the shared model delivery
 * inside deliverAnswer. That sets the answering request's id and session type only while the
 * signals are emitted, then resets them. Receivers should therefore read answeredNodeId and
 * answeredSessionType from within their slots, not later.
 */
#include "OXManagementApi.h"

#include "OXDeviceLink.h"
#include "OXDeviceScriptingOptions.h"
#include "OXHelpers.h"
#include "OXLink.h"

#include <QPointer>

namespace Orvex {

OXManagementApi::OXManagementApi(const QString &t_host, const QString &t_basePath)
    : OXApiEndpoint(t_host, t_basePath)
{}

void OXManagementApi::getDeviceLink(qint32 id, bool redirect)
{
    QString fullPath = url(QStringLiteral("/v2/device/{id}/dashboard-url"));
    setPathParameter(fullPath, QStringLiteral("id"), paramString(id));
    addQueryParameter(fullPath, QStringLiteral("redirect"), paramString(redirect));

    sendDeviceGet(id, fullPath, &OXManagementApi::getDeviceLinkCallback);
}

void OXManagementApi::requestDeviceSession(qint32 id, const QString &type, const QString &body)
{
    QString fullPath = url(QStringLiteral("/v2/device/{id}/session/{type}"));
    setPathParameter(fullPath, QStringLiteral("id"), paramString(id));
    setPathParameter(fullPath, QStringLiteral("type"), type);

    OXHttpRequestWorker *worker = newDeviceWorker(id);
    OXHttpRequestInput input(fullPath, QStringLiteral("POST"));
    // Tagged on the worker so that the callback names this request's type, whatever
    // lastSessionType says by then.
    worker->setProperty("session_type", type);
    copyDefaultHeaders(input);
    // A non-empty body with no form variables goes out as JSON; an empty one would leave the POST
    // with no body at all, so the empty object is sent instead.
    input.body = body.isEmpty() ? QByteArray("{}") : body.toUtf8();
    lastSessionType = type;
    send(this, worker, input, &OXManagementApi::requestDeviceSessionCallback);
}

void OXManagementApi::requestScriptingOptions(qint32 id, const QString &lang)
{
    QString fullPath = url(QStringLiteral("/v2/device/{id}/scripting/options"));
    setPathParameter(fullPath, QStringLiteral("id"), paramString(id));
    addQueryParameter(fullPath, QStringLiteral("lang"), lang);

    sendDeviceGet(id, fullPath, &OXManagementApi::requestScriptingOptionsCallback);
}

OXHttpRequestWorker *OXManagementApi::newDeviceWorker(qint32 id)
{
    OXHttpRequestWorker *worker = newWorker();
    // The callbacks read this back through deliverAnswer; a worker without the property would read
    // as id 0.
    worker->setProperty("node_id", id);
    return worker;
}

// With no form variables, the worker leaves the URL's query as built here.
void OXManagementApi::sendDeviceGet(qint32 id, const QString &url,
                                    void (OXManagementApi::*callback)(OXHttpRequestWorker *))
{
    OXHttpRequestWorker *worker = newDeviceWorker(id);
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    copyDefaultHeaders(input);
    send(this, worker, input, callback);
}

template <typename Deliver>
void OXManagementApi::deliverAnswer(OXHttpRequestWorker *worker, Deliver deliver)
{
    // Receivers tell a Remote Desktop file from a link by the type of this answer's own
    // request, and its device by the request's id; with several requests in flight
    // lastSessionType may name another one.
    const QPointer<OXManagementApi> alive(this);
    m_answeredSessionType = worker->property("session_type").toString();
    m_answeredNodeId = worker->property("node_id").toInt();
    deliver();
    // The delivered signal may lead a receiver to delete this object; then the reset is skipped,
    // since the members are gone with it.
    if (alive) {
        m_answeredSessionType.clear();
        m_answeredNodeId = 0;
    }
}

void OXManagementApi::getDeviceLinkCallback(OXHttpRequestWorker *worker)
{
    deliverAnswer(worker, [&] {
        deliverModel<OXDeviceLink>(this, worker, "OXDeviceLink", OX_API_SIGNAL_TRIPLE(OXManagementApi, getDeviceLink));
    });
}

void OXManagementApi::requestDeviceSessionCallback(OXHttpRequestWorker *worker)
{
    deliverAnswer(worker, [&] {
        deliverModel<OXLink>(this, worker, "OXLink", OX_API_SIGNAL_TRIPLE(OXManagementApi, requestDeviceSession));
    });
}

void OXManagementApi::requestScriptingOptionsCallback(OXHttpRequestWorker *worker)
{
    deliverAnswer(worker, [&] {
        deliverModel<OXDeviceScriptingOptions>(this, worker, "OXDeviceScriptingOptions",
                                               OX_API_SIGNAL_TRIPLE(OXManagementApi, requestScriptingOptions));
    });
}

} // namespace Orvex
