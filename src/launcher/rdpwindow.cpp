/*
 * Drives the launcher's device actions. Each public action records itself as the pending action,
 * makes sure a management endpoint object with the current token exists, and sends one request,
 * whose answer comes back to the matching slot. currentAnswer tells which endpoint, session type
 * and node an answer belongs to, so answers of stale, cancelled or replaced requests are told
 * apart from the pending action. An authentication failure of the pending action waits for a token
 * and then replays the action; a token invalidation cuts off every endpoint, download and
 * credential choice. Remote Desktop links are downloaded into the RdpFileStore folder and opened;
 * other links pass SessionLinkPolicy and open directly.
 */
#include "rdpwindow.h"

#include "ApiErrorResponseHandler.h"
#include "OXCredentialReference.h"
#include "OXDeviceCredentialOptions.h"
#include "OXDeviceLink.h"
#include "OXDeviceScriptingOptions.h"
#include "OXHttpRequestWorker.h"
#include "OXLink.h"
#include "OXManagementApi.h"
#include "OXTerminalSessionRequest.h"
#include "credentiallistmodel.h"
#include "httpdownload.h"
#include "oxusersession.h"
#include "rdpfilestore.h"
#include "sessionlinkpolicy.h"
#include "urlopener.h"
#include "userdialogs.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Session type codes sent with requestDeviceSession; answers are compared with them without regard
// to letter case.
const QString rdpFileType = QStringLiteral("RDP_FILE");
const QString teamViewerType = QStringLiteral("TEAMVIEWER");
const QString splashtopType = QStringLiteral("SPLASHTOP");
const QString orvexConnectType = QStringLiteral("ORVEX");
const QString terminalType = QStringLiteral("TERMINAL_WEB");
// Kinds of the two requests that are not session requests.
const QString credentialsKind = QStringLiteral("scripting options");
const QString dashboardKind = QStringLiteral("dashboard link");

// A session link may carry a one-time token in its query or fragment: the log and the boxes
// name the link as received, up to either.
QString shownLink(const QString &t_link)
{
    const int end = t_link.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return end < 0 ? t_link : t_link.left(end);
}

// The credential roles the service is known to offer; a role outside the list shows its code.
const char *const knownRoles[] = {
    QT_TRANSLATE_NOOP("RdpWindow", "SR_RDP_ACCESS"),
    QT_TRANSLATE_NOOP("RdpWindow", "SR_MAC_SCRIPT"),
    QT_TRANSLATE_NOOP("RdpWindow", "SR_LINUX_SCRIPT"),
    QT_TRANSLATE_NOOP("RdpWindow", "SR_LOCAL_ADMINISTRATOR"),
    QT_TRANSLATE_NOOP("RdpWindow", "SR_DOMAIN_ADMINISTRATOR"),
    QT_TRANSLATE_NOOP("RdpWindow", "SR_WINDOWS_OS_PATCHING"),
    QT_TRANSLATE_NOOP("RdpWindow", "SR_WINDOWS_THIRD_PARTY_PATCHING"),
};

bool environmentIsPlainHttp()
{
    return QUrl(OXUserSession::instance()->baseUrl()).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

} // namespace

RdpWindow::RdpWindow(QObject *parent)
    : QObject(parent)
{
    // Every launch starts signed out: files a run that ended abruptly left behind go.
    RdpFileStore::removeAll();
    // ownedModel is the model this window deletes; credentialListModel is the one views read, and
    // publishCredentials keeps both on the same new model.
    ownedModel = new CredentialListModel;
    credentialListModel = ownedModel;
    OXUserSession *session = OXUserSession::instance();
    // These session signals keep the endpoint object and the pending action in step with the
    // token.
    connect(session, &OXUserSession::tokenReceived, this, &RdpWindow::onTokenReceived);
    connect(session, &OXUserSession::onAuthError, this, &RdpWindow::onAuthError);
    connect(session, &OXUserSession::tokenInvalidated, this, &RdpWindow::onTokenInvalidated);
}

RdpWindow::~RdpWindow()
{
    // The files hold connection settings of an account that is signed out at exit.
    stopRdpDownloads();
    RdpFileStore::removeAll();
    // Only the owned model is deleted here; a model handed in through setCredentialListModel alone
    // is not.
    delete ownedModel;
}

void RdpWindow::setCredentialListModel(CredentialListModel *t_credentialListModel)
{
    credentialListModel = t_credentialListModel;
    Q_EMIT credentialListModelChanged();
}

void RdpWindow::setIsRDPRequesting(bool t_isRDPRequesting)
{
    // Emits on every call; updateRdpRequesting calls it only when the value changes.
    isRDPRequesting = t_isRDPRequesting;
    Q_EMIT isRDPRequestingChanged();
}

void RdpWindow::setSelectedCredential(int t_selectedCredential)
{
    selectedCredential = t_selectedCredential;
    Q_EMIT selectedCredentialChanged();
}

void RdpWindow::onTokenReceived()
{
    qDebug() << "RDPWindow.tokenReceived";
    // The next action makes an endpoint object with the new token.
    dropApi();
    // Only an action whose own request met the expired token starts again: one that is
    // merely in flight gets its own answer, and a new sign-in inherits nothing.
    if (awaitingToken)
        replayPendingAction();
}

void RdpWindow::onAuthError(const QString &t_error)
{
    // The sign-in window reports its own failures; the box here tells that the launcher's
    // action could not go on.
    if (pendingAction != NoAction)
        UserDialogs::instance()->warning(tr("Authentication error"), t_error);
    // Any pending action ends here, whether or not the box was shown.
    forgetPendingAction();
    // A Remote Desktop request that waited for the refresh has ended with it.
    updateRdpRequesting();
}

void RdpWindow::onTokenInvalidated()
{
    // Nothing of the ended account may act afterwards: its answers are cut off, its action
    // is forgotten and its credential choices go.
    forgetPendingAction();
    // The current endpoint joins the dropped ones so a single loop disconnects and deletes them
    // all; a null entry, the current one included, is skipped.
    droppedApis << api;
    api = nullptr;
    for (const QPointer<Orvex::OXManagementApi> &dropped : qAsConst(droppedApis)) {
        if (!dropped)
            continue;
        // Disconnected before the deferred deletion, so an answer arriving meanwhile reaches no
        // slot.
        dropped->disconnect(this);
        dropped->deleteLater();
    }
    droppedApis.clear();
    // With every endpoint gone no RDP answer can arrive, so the count and the cut-off list start
    // over.
    rdpRequestsInFlight = 0;
    rdpCutOffApis.clear();
    stopRdpDownloads();
    RdpFileStore::removeAll();
    publishEmptyCredentials();
    updateRdpRequesting();
}

void RdpWindow::cancelRDP()
{
    // Only a pending Remote Desktop action is forgotten; another pending action keeps waiting for
    // its answer.
    if (pendingAction == RemoteDesktopAction)
        forgetPendingAction();
    if (rdpRequestsInFlight > 0) {
        qDebug() << "Cancel RDP request for node id =" << nodeId;
        // Their answers come through the endpoint objects there are now; the next action
        // gets an endpoint object of its own, whose answers are taken.
        dropApi();
        // Deleted endpoints are pruned, then each dropped endpoint is added once;
        // isCancelledRdpAnswer then ignores their RDP file answers only, so other actions' answers
        // on the same endpoints still arrive.
        rdpCutOffApis.removeAll(QPointer<Orvex::OXManagementApi>());
        for (const QPointer<Orvex::OXManagementApi> &dropped : qAsConst(droppedApis)) {
            if (dropped && !rdpCutOffApis.contains(dropped))
                rdpCutOffApis << dropped;
        }
        // Every outstanding RDP request is now cut off, so the count returns to 0 and the busy
        // state can end below.
        rdpRequestsInFlight = 0;
    }
    stopRdpDownloads();
    updateRdpRequesting();
}

bool RdpWindow::isCancelledRdpAnswer(const Answer &t_answer) const
{
    // A direct call has no endpoint and is never taken as cancelled; only RDP file answers are
    // matched, by pointer, against the cut-off list.
    if (!t_answer.endpoint || t_answer.sessionType.compare(rdpFileType, Qt::CaseInsensitive) != 0)
        return false;
    for (const QPointer<Orvex::OXManagementApi> &cutOff : rdpCutOffApis) {
        if (cutOff.data() == t_answer.endpoint)
            return true;
    }
    return false;
}

void RdpWindow::stopRdpDownloads()
{
    for (const QPointer<HttpDownload> &download : qAsConst(rdpDownloads)) {
        if (!download)
            continue;
        // Disconnected before cancelling, so nothing the transfer reports afterwards can show a
        // box or open a file.
        download->disconnect(this);
        download->cancelDownload();
        download->deleteLater();
    }
    rdpDownloads.clear();
}

void RdpWindow::setNodeId(int t_nodeId)
{
    nodeId = t_nodeId;
    // The dialog of another device must not offer, or send, this device's credentials.
    publishEmptyCredentials();
}

void RdpWindow::requestCredentials(int t_nodeId)
{
    // Becoming the pending action clears awaitingToken, so an earlier action's wait for a token is
    // not replayed; the old choices go at once so the dialog cannot send them while the new ones
    // load.
    pendingAction = CredentialsAction;
    awaitingToken = false;
    nodeId = t_nodeId;
    publishEmptyCredentials();
    ensureManagementApi();
    qDebug() << "Start request credentials";
    // The locale name, for example "en_US", goes with the request.
    api->requestScriptingOptions(nodeId, QLocale().name());
}

void RdpWindow::onRequestScriptingOptionsSignal(Orvex::OXDeviceScriptingOptions *summary)
{
    const Answer answer = currentAnswer();
    // An answer for a device other than the current one is dropped; a direct call skips this test.
    if (answer.fromEndpoint && answer.nodeId != nodeId) {
        qDebug() << "Credentials of node id =" << answer.nodeId << "are no longer asked for";
        return;
    }
    // The matching pending request ends here; an answer that does not match it still publishes its
    // choices.
    if (answersPendingAction(credentialsKind, answer.nodeId))
        forgetPendingAction();

    // The new rows follow the model's own "None" row: first each offered role, then each explicit
    // credential.
    auto *model = new CredentialListModel;
    int selected = 0;
    const Orvex::OXDeviceCredentialOptions *options = summary ? summary->credentials : nullptr;
    if (options && options->roles) {
        int position = 0;
        for (const QString *role : qAsConst(*options->roles)) {
            // position counts rows after "None", so it equals the role's row index; example: roles
            // SR_MAC_SCRIPT, SR_RDP_ACCESS select row 2, and without SR_RDP_ACCESS row 0 ("None")
            // stays selected.
            ++position;
            const QString code = role ? *role : QString();
            // A role code with no translation is shown as the code itself; a null role adds a row
            // with an empty code.
            const QString translated = tr(code.toUtf8().constData());
            model->append(CredentialRowItem(code, 0, translated));
            if (code.compare(QLatin1String("SR_RDP_ACCESS"), Qt::CaseInsensitive) == 0)
                selected = position;
        }
    }
    if (options && options->credentials) {
        for (const Orvex::OXCredentialReference *credential : qAsConst(*options->credentials)) {
            // Null entries add no row.
            if (credential)
                model->append(
                    CredentialRowItem(QString(), credential->id, credential->name ? *credential->name : QString()));
        }
    }
    publishCredentials(model, selected);
}

void RdpWindow::onRequestScriptingOptionsSignalEFull(Orvex::OXHttpRequestWorker *worker,
                                                     QNetworkReply::NetworkError error_type, QString &error_str)
{
    const QString body = QString::fromUtf8(worker->response.constData());
    qWarning() << "Scripting options error" << error_str << ApiErrorResponseHandler::loggableBody(worker->response);
    const Answer answer = currentAnswer();
    if (answer.fromEndpoint && answer.nodeId != nodeId) {
        qDebug() << "Credentials of node id =" << answer.nodeId << "are no longer asked for";
        return;
    }
    // Whether this error belongs to the pending action decides if it may end the action or wait
    // for a refreshed token.
    handleErrorMessage(error_type, error_str, body, answer, answersPendingAction(credentialsKind, answer.nodeId));
}

void RdpWindow::connectRDP(int t_credentialIndex, bool t_isAdminSession, QString t_gateway, bool t_isAutoProvision)
{
    // Every parameter is kept so that replayPendingAction can send the same request after a
    // refresh.
    pendingAction = RemoteDesktopAction;
    awaitingToken = false;
    credentialIndex = t_credentialIndex;
    isAdminSession = t_isAdminSession;
    gateway = t_gateway;
    isAutoProvision = t_isAutoProvision;
    // Busy from here until the answer, its download or its failure lets updateRdpRequesting end
    // it.
    setIsRDPRequesting(true);
    sessionType = rdpFileType;

    // Without a model the row is empty, so no credentialId is sent.
    const CredentialRowItem row =
        credentialListModel ? credentialListModel->atIndex(t_credentialIndex) : CredentialRowItem();
    // Built as an object: a gateway or role with a quote or backslash stays one value.
    QJsonObject rdp;
    // An explicit credential sends its numeric id, a role row its code, and "None" or an empty row
    // no credentialId. Example: role SR_RDP_ACCESS, gateway "eu", admin session, no auto provision
    // give
    // {"rdp":{"autoProvision":false,"connectionSettings":{"administrative_session":true},"credentialId":"SR_RDP_ACCESS","gatewayRegion":"eu"}},
    // keys in the sorted order QJsonObject keeps.
    if (row.credId != 0)
        rdp.insert(QStringLiteral("credentialId"), row.credId);
    else if (!row.role.isEmpty() && row.role.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
        rdp.insert(QStringLiteral("credentialId"), row.role);
    rdp.insert(QStringLiteral("gatewayRegion"), t_gateway);
    rdp.insert(QStringLiteral("autoProvision"), t_isAutoProvision);
    rdp.insert(QStringLiteral("connectionSettings"),
               QJsonObject{{QStringLiteral("administrative_session"), t_isAdminSession}});
    const QString body =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("rdp"), rdp}}).toJson(QJsonDocument::Compact));

    qDebug() << "Start RDP request for node id =" << nodeId << ", parameters:" << body;
    ensureManagementApi();
    // Counted per request, so overlapping Connects keep the busy state until each is answered or
    // cancelled.
    ++rdpRequestsInFlight;
    api->requestDeviceSession(nodeId, sessionType, body);
}

void RdpWindow::requestSession(int t_code, int t_nodeId, const char *t_openLog, const QString &t_type,
                               const char *t_startLog, const QString &t_body, bool t_logBody)
{
    // t_code becomes the pending action and t_type the session type that actionKind returns for
    // it, so the answer is recognised as the one the action waits for.
    pendingAction = t_code;
    awaitingToken = false;
    qDebug() << t_openLog << t_nodeId;
    nodeId = t_nodeId;
    ensureManagementApi();
    // Set before the request goes out: a direct call to an answer slot takes this as the type
    // answered.
    sessionType = t_type;
    if (t_logBody)
        qDebug() << t_startLog << ", parameters:" << t_body;
    else
        qDebug() << t_startLog;
    api->requestDeviceSession(nodeId, sessionType, t_body);
}

void RdpWindow::openTeamViewer(int t_nodeId)
{
    requestSession(TeamViewerAction, t_nodeId, "Open TeamViewer for node id =", teamViewerType,
                   "Start TeamViewer request", QString(), false);
}

void RdpWindow::openSplashtop(int t_nodeId)
{
    requestSession(SplashtopAction, t_nodeId, "Open Splashtop for node id =", splashtopType, "Start Splashtop request",
                   QString(), false);
}

void RdpWindow::openOrvexConnect(int t_nodeId)
{
    requestSession(OrvexConnectAction, t_nodeId, "Open Orvex Connect for node id =", orvexConnectType,
                   "Start Orvex Connect request", QStringLiteral("{\"nc\":{}}"), false);
}

void RdpWindow::openTerminal(int t_nodeId)
{
    // nodeId is set here because openTerminalAs, which replayPendingAction also calls, takes the
    // device from nodeId.
    nodeId = t_nodeId;
    openTerminalAs(Orvex::OXTerminalSessionUser::User);
}

void RdpWindow::openSystemTerminal(int t_nodeId)
{
    nodeId = t_nodeId;
    openTerminalAs(Orvex::OXTerminalSessionUser::System);
}

void RdpWindow::openPowershell(int t_nodeId)
{
    nodeId = t_nodeId;
    openPowershellAs(Orvex::OXTerminalSessionUser::User);
}

void RdpWindow::openSystemPowershell(int t_nodeId)
{
    nodeId = t_nodeId;
    openPowershellAs(Orvex::OXTerminalSessionUser::System);
}

void RdpWindow::openTerminalAs(Orvex::OXTerminalSessionUser t_user)
{
    Orvex::OXTerminalSessionRequest request;
    request.setUser(t_user);
    // The system user picks its own action code so that a replay opens the same kind of terminal;
    // both kinds share the TERMINAL_WEB session type.
    requestSession(t_user == Orvex::OXTerminalSessionUser::System ? SystemTerminalAction : TerminalAction, nodeId,
                   "Open Terminal for node id =", terminalType, "Start Terminal request", request.toJsonText(), true);
}

void RdpWindow::openPowershellAs(Orvex::OXTerminalSessionUser t_user)
{
    Orvex::OXTerminalSessionRequest request;
    request.setUser(t_user);
    request.setShell(new QString(QStringLiteral("POWERSHELL")));
    requestSession(t_user == Orvex::OXTerminalSessionUser::System ? SystemPowershellAction : PowershellAction, nodeId,
                   "Open Powershell for node id =", terminalType, "Start Powershell request", request.toJsonText(),
                   true);
}

void RdpWindow::openInOrvex(int t_nodeId)
{
    // Asks for the device's page link; its answer must pass the web page policy.
    pendingAction = DashboardAction;
    awaitingToken = false;
    qDebug() << "Open in Orvex for node id =" << t_nodeId;
    nodeId = t_nodeId;
    ensureManagementApi();
    qDebug() << "Start Orvex request";
    api->getDeviceLink(nodeId, false);
}

void RdpWindow::onGetDeviceLinkSignal(Orvex::OXDeviceLink *summary)
{
    qDebug() << "Device Orvex url received";
    const Answer answer = currentAnswer();
    // Ends the pending action only when this is the pending dashboard request for the same device.
    if (answersPendingAction(dashboardKind, answer.nodeId))
        forgetPendingAction();
    // A missing summary or url ends in the "Received URL is empty" box.
    openReceivedUrl(summary && summary->url ? *summary->url : QString(), SessionLinkPolicy::Use::WebPage);
}

void RdpWindow::onGetDeviceLinkSignalEFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                           QString &error_str)
{
    const QString body = QString::fromUtf8(worker->response.constData());
    qWarning() << "Device Orvex url error" << error_str << ApiErrorResponseHandler::loggableBody(worker->response);
    const Answer answer = currentAnswer();
    handleErrorMessage(error_type, error_str, body, answer, answersPendingAction(dashboardKind, answer.nodeId));
}

void RdpWindow::onRequestDeviceSessionSignal(Orvex::OXLink *summary)
{
    qDebug() << "Device session url received";
    const Answer answer = currentAnswer();
    // A cancelled Connect's answer is dropped before it can end the pending action or touch the
    // count that cancelRDP already reset.
    if (isCancelledRdpAnswer(answer)) {
        qDebug() << "RDP request of node id =" << answer.nodeId << "was cancelled";
        return;
    }
    if (answersPendingAction(answer.sessionType, answer.nodeId))
        forgetPendingAction();
    const QString url = summary && summary->url ? *summary->url : QString();

    // The type of the request this answers decides what the link is, not the type of the
    // request sent last.
    if (answer.sessionType.compare(rdpFileType, Qt::CaseInsensitive) != 0) {
        openReceivedUrl(url, SessionLinkPolicy::useOfSessionType(answer.sessionType));
        return;
    }
    // qMax keeps the count at 0 when an answer arrives after a reset.
    rdpRequestsInFlight = qMax(0, rdpRequestsInFlight - 1);
    const QUrl fileUrl(url, QUrl::TolerantMode);
    // The file link must pass the web page policy before anything is downloaded.
    if (url.isEmpty() || !isAllowedUrl(fileUrl, SessionLinkPolicy::Use::WebPage)) {
        // The busy state ends before the box shows.
        updateRdpRequesting();
        showUnhandledUrl(url.isEmpty() ? tr("Received URL is empty") : tr("Received URL is not allowed"), url);
        return;
    }
    downloadRdpFile(fileUrl, answer.nodeId);
}

void RdpWindow::downloadRdpFile(const QUrl &t_url, int t_nodeId)
{
    // Each download is owned by this window and listed, so cancelRDP and a token invalidation can
    // stop it and updateRdpRequesting counts it.
    auto *download = new HttpDownload(this);
    download->name = QStringLiteral("RDP");
    rdpDownloads << download;
    connect(download, &HttpDownload::onReady, this, [this, download](const QString &t_path) {
        qDebug() << "RDP downloading is completed" << t_path;
        finishRdpDownload(download);
        // Only the file saved here is handed over, never a name or type the link chose.
        UrlOpener::openLocalFile(t_path);
    });
    connect(download, &HttpDownload::onError, this, [this, download](const QString &t_message) {
        qWarning() << "RDP downloading error" << t_message;
        finishRdpDownload(download);
        UserDialogs::instance()->warning(tr("Error"), t_message);
    });
    // On failure the download is finished unused, which removes it from the list and ends the busy
    // state before the box.
    if (!RdpFileStore::prepareFolder()) {
        qWarning() << "RDP downloading error: the folder" << RdpFileStore::folder() << "cannot be used";
        finishRdpDownload(download);
        UserDialogs::instance()->warning(tr("Error"), tr("The Remote Desktop file cannot be saved."));
        return;
    }
    // One file per device in the program's own folder, replaced at every Connect: the
    // user's Downloads would gather a copy of the connection settings each time.
    download->setTargetFolder(RdpFileStore::folder());
    download->setSaveMode(HttpDownload::SaveMode::Replace);
    // The file is named by the program: the link's own last segment could name a program
    // (".exe", ".bat", ".desktop") that the shell would start.
    download->getDataAs(t_url.toString(), RdpFileStore::fileName(t_nodeId));
}

void RdpWindow::finishRdpDownload(HttpDownload *t_download)
{
    // Removed from the list before updateRdpRequesting so it no longer counts; deletion is
    // deferred because this runs inside the download's own signal.
    rdpDownloads.removeAll(t_download);
    t_download->deleteLater();
    updateRdpRequesting();
}

void RdpWindow::onRequestDeviceSessionSignalEFull(Orvex::OXHttpRequestWorker *worker,
                                                  QNetworkReply::NetworkError error_type, QString &error_str)
{
    const QString body = QString::fromUtf8(worker->response.constData());
    qWarning() << "Device session error" << error_str << ApiErrorResponseHandler::loggableBody(worker->response);
    const Answer answer = currentAnswer();
    if (isCancelledRdpAnswer(answer)) {
        qDebug() << "RDP request of node id =" << answer.nodeId << "was cancelled";
        return;
    }
    // Taken before handleErrorMessage, which may forget the pending action.
    const bool answersPending = answersPendingAction(answer.sessionType, answer.nodeId);
    const bool isRdp = answer.sessionType.compare(rdpFileType, Qt::CaseInsensitive) == 0;
    if (isRdp)
        rdpRequestsInFlight = qMax(0, rdpRequestsInFlight - 1);
    // The busy state ends before any box shows, unless the request starts again with a
    // refreshed token.
    if (isRdp && !(answersPending && ApiErrorResponseHandler::instance()->isAuthenticationError(error_type, body)))
        updateRdpRequesting();
    // The second update reflects what handling left: a forgotten action ends the busy state, a
    // replayed Connect keeps it.
    handleErrorMessage(error_type, error_str, body, answer, answersPending);
    if (isRdp)
        updateRdpRequesting();
}

void RdpWindow::handleErrorMessage(QNetworkReply::NetworkError t_error, const QString &t_errorText,
                                   const QString &t_body, const Answer &t_answer, bool t_answersPending)
{
    // valueToKey logs the enum's name rather than its number.
    qWarning() << "handleErrorMessage" << t_errorText
               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(t_error)
               << ApiErrorResponseHandler::loggableBody(t_body.toUtf8());
    ApiErrorResponseHandler *handler = ApiErrorResponseHandler::instance();
    if (handler->isAuthenticationError(t_error, t_body)) {
        onAuthenticationRequiredError(t_answer, t_answersPending);
        return;
    }
    // Only an error of the pending action ends it; an error of another request just shows a box.
    if (t_answersPending)
        forgetPendingAction();
    UserDialogs::instance()->warning(tr("Error"), handler->errorMessage(t_errorText, t_body));
}

void RdpWindow::onAuthenticationRequiredError(const Answer &t_answer, bool t_answersPending)
{
    qDebug() << "On authentication required error";
    OXUserSession *session = OXUserSession::instance();
    // Only the pending action's own request waits for a token and is replayed; other failures take
    // this path without a replay.
    if (t_answersPending)
        awaitingToken = true;
    // Example: a request sent with token A fails after token B arrived; its Authorization differs
    // from the session's and an access token is set, so the action replays at once with B instead
    // of asking for another refresh.
    if (t_answer.fromEndpoint && t_answer.authorization != session->authorizationValue()
        && !session->accessToken.isEmpty()) {
        // The request carried a token that has been replaced since: the new one is here.
        if (awaitingToken)
            replayPendingAction();
        return;
    }
    if (session->isRefreshInProgress()) {
        // Another request met the same expired token first; its refresh brings the token
        // this action waits for, or the failure that ends it.
        return;
    }
    if (session->canRefreshToken()) {
        session->refreshToken();
        return;
    }
    // No refresh is possible: the action is forgotten, both tokens go and the sign-in window is
    // asked for.
    forgetPendingAction();
    session->clearRefreshToken();
    session->clearToken();
    Q_EMIT showLogin();
}

void RdpWindow::dropApi()
{
    // Deleted endpoints drop out of the list on each call, so it holds only live ones.
    droppedApis.removeAll(QPointer<Orvex::OXManagementApi>());
    if (!api)
        return;
    // Still delivers what it waits for.
    droppedApis << api;
    api->deleteWhenIdle();
    api = nullptr;
}

void RdpWindow::ensureManagementApi()
{
    if (api)
        return;
    OXUserSession *session = OXUserSession::instance();
    // Made with the current base URL and Authorization value, so every request on it carries the
    // token it was made with; a token change replaces the whole object through dropApi.
    api = new Orvex::OXManagementApi(session->baseUrl(), session->apiBasePath());
    // Parented to the window so that it goes with it if never dropped.
    api->setParent(this);
    api->defaultHeaders.insert(QStringLiteral("Authorization"), session->authorizationValue());
    connect(api, &Orvex::OXManagementApi::requestDeviceSessionSignal, this, &RdpWindow::onRequestDeviceSessionSignal);
    connect(api, &Orvex::OXManagementApi::requestDeviceSessionSignalEFull, this,
            &RdpWindow::onRequestDeviceSessionSignalEFull);
    connect(api, &Orvex::OXManagementApi::requestScriptingOptionsSignal, this,
            &RdpWindow::onRequestScriptingOptionsSignal);
    connect(api, &Orvex::OXManagementApi::requestScriptingOptionsSignalEFull, this,
            &RdpWindow::onRequestScriptingOptionsSignalEFull);
    connect(api, &Orvex::OXManagementApi::getDeviceLinkSignal, this, &RdpWindow::onGetDeviceLinkSignal);
    connect(api, &Orvex::OXManagementApi::getDeviceLinkSignalEFull, this, &RdpWindow::onGetDeviceLinkSignalEFull);
}

bool RdpWindow::isAllowedUrl(const QUrl &t_url, SessionLinkPolicy::Use t_use) const
{
    // Plain http only from a service that is itself reached over plain http.
    return SessionLinkPolicy::isAllowed(t_url, t_use, environmentIsPlainHttp());
}

void RdpWindow::openReceivedUrl(const QString &t_url, SessionLinkPolicy::Use t_use)
{
    // Three outcomes end in a box: no link, a link the policy refuses, and a link the system
    // cannot open.
    if (t_url.isEmpty()) {
        showUnhandledUrl(tr("Received URL is empty"), t_url);
        return;
    }
    const QUrl url(t_url, QUrl::TolerantMode);
    if (!isAllowedUrl(url, t_use)) {
        qWarning() << "Refused received url" << shownLink(t_url);
        showUnhandledUrl(tr("Received URL is not allowed"), t_url);
        return;
    }
    if (UrlOpener::openUrl(url))
        return;
    showUnhandledUrl(QString(), t_url);
}

void RdpWindow::showUnhandledUrl(const QString &t_message, const QString &t_url)
{
    // An empty message means no application opened the link; otherwise the message is followed by
    // the link shown without its query or fragment.
    UserDialogs::instance()->warning(tr("Unable to handle url"), t_message.isEmpty()
                                                                     ? tr("There is no application set to open the URL")
                                                                     : t_message + QLatin1Char(' ') + shownLink(t_url));
}

void RdpWindow::replayPendingAction()
{
    // Cleared before the replay; the replayed action sets its pending state afresh.
    awaitingToken = false;
    switch (pendingAction) {
    case CredentialsAction:
        requestCredentials(nodeId);
        break;
    case TeamViewerAction:
        openTeamViewer(nodeId);
        break;
    case SplashtopAction:
        openSplashtop(nodeId);
        break;
    case DashboardAction:
        openInOrvex(nodeId);
        break;
    case RemoteDesktopAction:
        // Replays with the parameters stored by the original Connect.
        connectRDP(credentialIndex, isAdminSession, gateway, isAutoProvision);
        break;
    case TerminalAction:
        openTerminalAs(Orvex::OXTerminalSessionUser::User);
        break;
    case SystemTerminalAction:
        openTerminalAs(Orvex::OXTerminalSessionUser::System);
        break;
    case PowershellAction:
        openPowershellAs(Orvex::OXTerminalSessionUser::User);
        break;
    case SystemPowershellAction:
        openPowershellAs(Orvex::OXTerminalSessionUser::System);
        break;
    case OrvexConnectAction:
        openOrvexConnect(nodeId);
        break;
    // With no pending action there is nothing to replay.
    default:
        break;
    }
}

void RdpWindow::forgetPendingAction()
{
    pendingAction = NoAction;
    awaitingToken = false;
}

RdpWindow::Answer RdpWindow::currentAnswer() const
{
    Answer answer;
    // qobject_cast on the sender tells an endpoint's signal from a direct call; the type and node
    // come from the endpoint, not from the last request sent.
    const auto *endpoint = qobject_cast<const Orvex::OXManagementApi *>(sender());
    if (!endpoint) {
        // Called directly rather than by an endpoint: the answer is taken to be for the
        // last request.
        answer.sessionType = sessionType;
        answer.nodeId = nodeId;
        return answer;
    }
    answer.fromEndpoint = true;
    answer.endpoint = endpoint;
    answer.sessionType = endpoint->answeredSessionType();
    answer.nodeId = endpoint->answeredNodeId();
    // The value the endpoint was made with, compared later with the session's current one.
    answer.authorization = endpoint->defaultHeaders.value(QStringLiteral("Authorization"));
    return answer;
}

// The four terminal actions share TERMINAL_WEB, so a terminal answer for the same device matches
// any pending terminal action.
QString RdpWindow::actionKind(int t_code)
{
    switch (t_code) {
    case CredentialsAction:
        return credentialsKind;
    case TeamViewerAction:
        return teamViewerType;
    case SplashtopAction:
        return splashtopType;
    case DashboardAction:
        return dashboardKind;
    case RemoteDesktopAction:
        return rdpFileType;
    case TerminalAction:
    case SystemTerminalAction:
    case PowershellAction:
    case SystemPowershellAction:
        return terminalType;
    case OrvexConnectAction:
        return orvexConnectType;
    default:
        return QString();
    }
}

bool RdpWindow::answersPendingAction(const QString &t_kind, int t_nodeId) const
{
    // Example: a pending Splashtop action on node 7 is answered only by a SPLASHTOP answer for
    // node 7, in any letter case.
    return pendingAction != NoAction && t_nodeId == nodeId
           && actionKind(pendingAction).compare(t_kind, Qt::CaseInsensitive) == 0;
}

void RdpWindow::publishEmptyCredentials()
{
    // The new model holds just the "None" row, which is selected.
    publishCredentials(new CredentialListModel, 0);
}

void RdpWindow::publishCredentials(CredentialListModel *t_model, int t_selected)
{
    // The new model becomes the owned one before the old one is scheduled for deletion.
    CredentialListModel *previous = ownedModel;
    ownedModel = t_model;
    setCredentialListModel(t_model);
    // Views may still read the old rows while this event is handled.
    if (previous)
        previous->deleteLater();
    // Set after the model so the selection applies to the new rows.
    setSelectedCredential(t_selected);
}

void RdpWindow::updateRdpRequesting()
{
    // Busy while an RDP request is unanswered, a file downloads, or a Connect waits for a
    // refreshed token.
    const bool requesting =
        rdpRequestsInFlight > 0 || !rdpDownloads.isEmpty() || (awaitingToken && pendingAction == RemoteDesktopAction);
    // Emits only on a change, unlike the setter.
    if (requesting != isRDPRequesting)
        setIsRDPRequesting(requesting);
}
