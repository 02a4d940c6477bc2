/*
 * Holds the organization rows, led by the "All" row with id 0, and loads them from the system
 * endpoint. Each token from the session drops the current endpoint and builds a new one with the
 * new authorization value before asking; reload asks again on the endpoint that exists. A
 * successful reply replaces the rows between rowsAboutToBeReplaced and dataLoaded, so an attached
 * model resets around the change. An error reply only sets the message, which setErrorMessage
 * takes only while no organization besides "All" is held.
 */
#include "organizationlist.h"

#include "ApiErrorResponseHandler.h"
#include "OXHttpRequestWorker.h"
#include "OXOrganization.h"
#include "OXSystemApi.h"
#include "oxusersession.h"

#include <QDebug>

#include <algorithm>

OrganizationList::OrganizationList(QObject *parent)
    : QObject(parent)
{
    // Seeded so a view has the "All" row before any reply arrives.
    rows.append(allRow());
    connect(OXUserSession::instance(), &OXUserSession::tokenReceived, this, [this](bool) {
        qDebug() << "Token received. Reload organizations.";
        onLoginCompleted();
    });
}

OrganizationList::~OrganizationList() = default;

OrganizationRowItem OrganizationList::allRow()
{
    // tr runs on every call, so each rebuilt list labels the row in the current translation.
    return OrganizationRowItem{tr("All"), 0};
}

QVector<OrganizationRowItem> OrganizationList::items() const
{
    return rows;
}

void OrganizationList::setIsLoading(bool t_isLoading)
{
    qDebug() << "Organizations loading =" << t_isLoading;
    if (isLoading == t_isLoading)
        return;
    isLoading = t_isLoading;
    Q_EMIT isLoadingChanged(isLoading);
}

void OrganizationList::setErrorMessage(const QString &t_message)
{
    qDebug() << "Organizations message:" << t_message;
    // With "All" and two organizations (size 3) both a new error and a cleared one are dropped, so
    // the text stays as it was.
    if (t_message == errorMessage || rows.size() > 1)
        return;
    errorMessage = t_message;
    Q_EMIT errorMessageChanged(errorMessage);
}

void OrganizationList::dropEndpoint()
{
    if (!systemApi)
        return;
    // Disconnected before it goes idle, so a reply for the older token still arriving is not taken
    // into the rows.
    systemApi->disconnect(this);
    systemApi->deleteWhenIdle();
    systemApi = nullptr;
}

void OrganizationList::onLoginCompleted()
{
    // The token of a running request may be the one that has just been replaced, or belong
    // to an account that has ended: its answer is not waited for.
    dropEndpoint();
    OXUserSession *session = OXUserSession::instance();
    systemApi = new Orvex::OXSystemApi(session->baseUrl(), session->apiBasePath());
    systemApi->setParent(this);
    systemApi->defaultHeaders.insert(QStringLiteral("Authorization"), session->authorizationValue());
    connect(systemApi, &Orvex::OXSystemApi::getOrganizationsSignal, this, &OrganizationList::onOrganizationsReceived);
    connect(systemApi, &Orvex::OXSystemApi::getOrganizationsSignalEFull, this,
            &OrganizationList::onOrganizationsReceivedWithErrorFull);
    sendRequest();
    qDebug() << "Start request Organizations";
}

void OrganizationList::reload()
{
    // The endpoint only exists after a token has arrived, and clearAccount removes it again.
    if (!systemApi) {
        qDebug() << "Organizations cannot be reloaded before a sign-in";
        return;
    }
    sendRequest();
    qDebug() << "Start reload Organizations";
}

void OrganizationList::sendRequest()
{
    requestInFlight = true;
    setIsLoading(true);
    systemApi->getOrganizations(0, 0);
}

void OrganizationList::onOrganizationsReceived(QList<Orvex::OXOrganization *> *summary)
{
    requestInFlight = false;
    setIsLoading(false);
    Q_EMIT rowsAboutToBeReplaced();
    rows.clear();
    if (summary) {
        qDebug() << "Organizations response, count =" << summary->size();
        // Called while the rows are empty, so the size guard cannot keep an earlier error next to
        // the new list.
        setErrorMessage(QString());
        rows.reserve(summary->size() + 1);
        for (const Orvex::OXOrganization *organization : qAsConst(*summary)) {
            if (!organization)
                continue;
            // Null entries are skipped; an organization without a name gets an empty one and sorts
            // first.
            rows.append(OrganizationRowItem{organization->name ? *organization->name : QString(), organization->id});
        }
        // QString's operator< compares code units and is case-sensitive: "Zeta" sorts before
        // "alpha".
        std::sort(rows.begin(), rows.end(),
                  [](const OrganizationRowItem &a, const OrganizationRowItem &b) { return a.name < b.name; });
    } else {
        qWarning() << "Organizations response is empty";
        setErrorMessage(QString());
    }
    // Added after sorting so "All" stays first whatever the names.
    rows.prepend(allRow());
    Q_EMIT dataLoaded();
}

void OrganizationList::onOrganizationsReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                                            QNetworkReply::NetworkError, QString &error_str)
{
    requestInFlight = false;
    setIsLoading(false);
    const QString body = worker ? QString::fromUtf8(worker->response.constData()) : QString();
    qWarning() << "Organizations response error:" << error_str
               << (worker ? ApiErrorResponseHandler::loggableBody(worker->response) : QString());
    // The rows are left as they were, so a list loaded earlier stays shown and the message is
    // dropped.
    setErrorMessage(ApiErrorResponseHandler::instance()->errorMessage(error_str, body));
}

void OrganizationList::clearAccount()
{
    dropEndpoint();
    requestInFlight = false;
    setIsLoading(false);
    Q_EMIT rowsAboutToBeReplaced();
    rows.clear();
    rows.append(allRow());
    setErrorMessage(QString());
    Q_EMIT dataLoaded();
}
