#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace Orvex {
class OXAppVersionComponent;
class OXSystemApi;
} // namespace Orvex

class HttpDownload;

// The update path of the main-window controller: the check for the latest version, the
// download of its installer, the verification against its digest and the start of it, and
// the states of the update window these go through. The controller owns it, hands it the
// endpoint object of every token and forwards its update slots and signals.
class UpdatePath : public QObject
{
    Q_OBJECT

public:
    // t_isSigningOut tells whether the user is on the way out: no check starts then.
    explicit UpdatePath(std::function<bool()> t_isSigningOut, QObject *t_parent = nullptr);

    // The endpoint object of the current token, on which checks go out; null once the
    // session has ended. Version requests still unanswered on the one before no longer count.
    void setEndpoint(Orvex::OXSystemApi *t_api);

    void checkForUpdates();
    void downloadUpdate();
    void checkForUpdatesSpinnerClosed();
    // A version reply delivered by t_from (null for a direct call).
    void onAppLatestVersionReceived(const QObject *t_from,
                                    const QMap<QString *, Orvex::OXAppVersionComponent *> *t_summary);
    // A failed version request delivered by t_from: whether it belongs to the running check,
    // so that the controller's common error path presents it.
    bool takeFailedVersionReply(const QObject *t_from, bool t_isAuthenticationError);
    // The user has left (sign-out, or the account has ended): the update window closes,
    // the download stops and the check is forgotten, so that no installer starts behind
    // the next sign-in or with nobody there.
    void abandonUpdate();

Q_SIGNALS:
    void newAppVersionFound(const QString &version);
    void downloadingNewAppVersion();
    void downloadingNewAppVersionCompleted();
    void showCheckUpdatesSpinner();
    void checkUpdatesCompleted(bool hasUpdates);
    void forceCheckUpdatesSpinnerClose();
    void downloadProgress(int percent);

private:
    // Drops the downloader of an earlier check; a transfer still running on it ends
    // without a result.
    void releaseUpdateDownload();
    void onUpdateDownloaded(const QString &t_path);
    void onUpdateDownloadFailed(const QString &t_message);
    // The installer's bytes did not match its digest; nothing was saved.
    void onUpdateDownloadRejected();
    // A version reply that offers nothing usable: the update window closes with an error.
    void failUpdateCheck(const QString &t_logText);
    bool takeVersionReply(const QObject *t_from);

    std::function<bool()> isSigningOut;
    Orvex::OXSystemApi *systemApi = nullptr;
    QString updateUrl;
    QString updateSha256;
    bool updateCheckInProgress = false;
    // The running check's answer has arrived: a token change leaves it, and its download,
    // as they are.
    bool updateCheckAnswered = false;
    HttpDownload *updateDownload = nullptr;
    // The endpoint object the running check was sent on; a token change that replaces it
    // sends the check again.
    QPointer<Orvex::OXSystemApi> updateCheckApi;
    // Version requests on the current endpoint object still unanswered, and how many of
    // them belong to checks whose window has gone: their replies must not answer the next
    // check or raise a box after the user closed the window.
    int unansweredVersionRequests = 0;
    int versionRepliesToDrop = 0;
};
