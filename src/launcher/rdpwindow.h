#pragma once

#include "OXTerminalSessionUser.h"
#include "sessionlinkpolicy.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Orvex {
class OXDeviceLink;
class OXDeviceScriptingOptions;
class OXHttpRequestWorker;
class OXLink;
class OXManagementApi;
} // namespace Orvex

class CredentialListModel;
class HttpDownload;

// The remote-session launcher.
// It starts the remote actions on a device; the entry point creates the one instance for the
// whole run and publishes it as "rdpWindowObject". An action whose request fails because the
// access token has expired is started again, once, when the refreshed token arrives.
class RdpWindow : public QObject
{
    Q_OBJECT
    // The members keep their own names; QML reads them directly and writes through the
    // setters, which store and announce without comparing.
    Q_PROPERTY(CredentialListModel *credentialListModel MEMBER credentialListModel WRITE setCredentialListModel NOTIFY
                   credentialListModelChanged)
    Q_PROPERTY(bool isRDPRequesting MEMBER isRDPRequesting WRITE setIsRDPRequesting NOTIFY isRDPRequestingChanged)
    Q_PROPERTY(
        int selectedCredential MEMBER selectedCredential WRITE setSelectedCredential NOTIFY selectedCredentialChanged)

public:
    // What an action waits for, stored before its request is sent.
    enum PendingAction {
        NoAction = 0,
        CredentialsAction = 1,
        TeamViewerAction = 2,
        SplashtopAction = 3,
        DashboardAction = 4,
        RemoteDesktopAction = 5,
        TerminalAction = 6,
        SystemTerminalAction = 7,
        PowershellAction = 8,
        SystemPowershellAction = 9,
        OrvexConnectAction = 10
    };

    explicit RdpWindow(QObject *parent = nullptr);
    ~RdpWindow() override;

    void setCredentialListModel(CredentialListModel *t_credentialListModel);
    void setIsRDPRequesting(bool t_isRDPRequesting);
    void setSelectedCredential(int t_selectedCredential);

    // Published to QML as the property of the same name.
    CredentialListModel *credentialListModel = nullptr;
    // The action whose reply is outstanding, 0 for none.
    int pendingAction = NoAction;

Q_SIGNALS:
    void showLogin();
    void showRDP();
    void credentialListModelChanged();
    void isRDPRequestingChanged();
    void selectedCredentialChanged();

public Q_SLOTS:
    void setNodeId(int t_nodeId);
    void requestCredentials(int t_nodeId);
    void connectRDP(int t_credentialIndex, bool t_isAdminSession, QString t_gateway, bool t_isAutoProvision);
    void openTeamViewer(int t_nodeId);
    void openSplashtop(int t_nodeId);
    void openOrvexConnect(int t_nodeId);
    void openInOrvex(int t_nodeId);
    void openTerminal(int t_nodeId);
    void openSystemTerminal(int t_nodeId);
    void openPowershell(int t_nodeId);
    void openSystemPowershell(int t_nodeId);
    // The Remote Desktop dialog has closed: the running request, its file download and a
    // wait for a token end, and what they would still bring is dropped.
    void cancelRDP();

    void onRequestDeviceSessionSignal(Orvex::OXLink *summary);
    void onRequestDeviceSessionSignalEFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                           QString &error_str);
    void onGetDeviceLinkSignal(Orvex::OXDeviceLink *summary);
    void onGetDeviceLinkSignalEFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                    QString &error_str);
    void onRequestScriptingOptionsSignal(Orvex::OXDeviceScriptingOptions *summary);
    void onRequestScriptingOptionsSignalEFull(Orvex::OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);

private:
    // Who sent the answer being handled: the endpoint's answered request type and device,
    // and the Authorization value the request carried.
    struct Answer
    {
        QString sessionType;
        int nodeId = 0;
        QString authorization;
        bool fromEndpoint = false;
        const Orvex::OXManagementApi *endpoint = nullptr;
    };

    void onTokenReceived();
    void onAuthError(const QString &t_error);
    void onTokenInvalidated();

    void openTerminalAs(Orvex::OXTerminalSessionUser t_user);
    void openPowershellAs(Orvex::OXTerminalSessionUser t_user);
    // The common steps of the actions that ask for a session link.
    void requestSession(int t_code, int t_nodeId, const char *t_openLog, const QString &t_type, const char *t_startLog,
                        const QString &t_body, bool t_logBody);
    void handleErrorMessage(QNetworkReply::NetworkError t_error, const QString &t_errorText, const QString &t_body,
                            const Answer &t_answer, bool t_answersPending);
    void onAuthenticationRequiredError(const Answer &t_answer, bool t_answersPending);
    void ensureManagementApi();
    // The next action gets a new endpoint object; the current one still delivers.
    void dropApi();
    // Opens a URL the service sent, when it suits the use.
    void openReceivedUrl(const QString &t_url, SessionLinkPolicy::Use t_use);
    bool isAllowedUrl(const QUrl &t_url, SessionLinkPolicy::Use t_use) const;
    void showUnhandledUrl(const QString &t_message, const QString &t_url);

    // Starts the waiting action again.
    void replayPendingAction();
    // Forgets the pending action and whether it waits for a token.
    void forgetPendingAction();
    // The endpoint object and request behind the answer being handled.
    Answer currentAnswer() const;
    // Whether an answer of the given kind and device is the one the pending action waits
    // for; the kind is a session type, or one of the two plain requests.
    bool answersPendingAction(const QString &t_kind, int t_nodeId) const;
    static QString actionKind(int t_code);
    // A new model holding only "None", published with row 0 selected.
    void publishEmptyCredentials();
    // Stores, announces and releases the model this object made before.
    void publishCredentials(CredentialListModel *t_model, int t_selected);
    // isRDPRequesting follows whether a Remote Desktop request is still under way: sent and
    // unanswered, waiting for a token, or its file downloading.
    void updateRdpRequesting();
    // Saves the Remote Desktop file of the device under a name of the program's own and
    // hands that file to the shell.
    void downloadRdpFile(const QUrl &t_url, int t_nodeId);
    void finishRdpDownload(HttpDownload *t_download);
    // Closes the Remote Desktop file downloads without a result.
    void stopRdpDownloads();
    // An answer to a Remote Desktop request that cancelRDP has given up.
    bool isCancelledRdpAnswer(const Answer &t_answer) const;

    // Members in the order the launcher's state is described.
    Orvex::OXManagementApi *api = nullptr;
    int selectedCredential = 0;
    bool isRDPRequesting = false;
    QString sessionType;
    int nodeId = 0;
    int credentialIndex = 0;
    bool isAdminSession = false;
    QString gateway;
    bool isAutoProvision = false;

    // The pending action's own request failed for an expired token: it starts again, once,
    // when the next token arrives.
    bool awaitingToken = false;
    // Remote Desktop session requests sent and not yet answered.
    int rdpRequestsInFlight = 0;
    // Endpoint objects dropped at a token but still delivering; the ones of an account
    // whose token is cleared are cut off.
    QList<QPointer<Orvex::OXManagementApi>> droppedApis;
    // Remote Desktop files still downloading.
    QList<QPointer<HttpDownload>> rdpDownloads;
    // Endpoint objects whose Remote Desktop answers are dropped: they carried requests of
    // a dialog that has closed.
    QList<QPointer<Orvex::OXManagementApi>> rdpCutOffApis;
    // The last credential model this object made; a model set from QML is not its to free.
    QPointer<CredentialListModel> ownedModel;
};
