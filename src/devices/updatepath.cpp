#include "updatepath.h"

#include "OXAppVersionComponent.h"
#include "OXHttpRequestWorker.h"
#include "OXSystemApi.h"
#include "httpdownload.h"
#include "orvexconfig.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "urlopener.h"
#include "userdialogs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A critical box titled "Error". The texts keep the translation context of the controller,
// whose update window they belong to.
void showError(const QString &t_text)
{
    UserDialogs::instance()->critical(QCoreApplication::translate("Dashboard", "Error"), t_text);
}

} // namespace

UpdatePath::UpdatePath(std::function<bool()> t_isSigningOut, QObject *t_parent)
    : QObject(t_parent),
      isSigningOut(std::move(t_isSigningOut))
{
    OXUserSession *session = OXUserSession::instance();
    // Connected after the controller's token handler: by now the new endpoint object exists.
    // A check still waiting for its answer on the replaced one is sent again with the new
    // token. An answered check stands: the window keeps its offer and a running download
    // goes on (the downloader sends the token of the moment with every request it makes).
    connect(session, &OXUserSession::tokenReceived, this, [this](bool) {
        if (!updateCheckInProgress || updateCheckAnswered || !systemApi || updateCheckApi == systemApi)
            return;
        updateCheckInProgress = false;
        checkForUpdates();
    });
    // The account has ended however it ended (sign-out, a refresh that failed, quitting).
    connect(session, &OXUserSession::tokenInvalidated, this, &UpdatePath::abandonUpdate);
    // The refresh that a check's own authentication failure asked for has failed: nothing
    // will answer the open update window any more.
    connect(session, &OXUserSession::onAuthError, this, [this](const QString &) {
        if (updateCheckInProgress)
            Q_EMIT forceCheckUpdatesSpinnerClose();
    });
}

void UpdatePath::setEndpoint(Orvex::OXSystemApi *t_api)
{
    systemApi = t_api;
    unansweredVersionRequests = 0;
    versionRepliesToDrop = 0;
}

void UpdatePath::checkForUpdates()
{
    const QString productCode = OXPlatformDetails::instance()->updateProductCode();
    if (productCode.isEmpty()) {
        // The menus offer no check then; a call from elsewhere (the start-up check) ends here.
        qDebug() << "Check for updates: this build has no installer of its own";
        return;
    }
    if (!systemApi || isSigningOut()) {
        // The menus offer the check only to a signed-in user; without a token there is no
        // one to ask, and an update window would wait forever. A user on the way out (the
        // start-up check may come due meanwhile) is not offered an installer either.
        qWarning() << "Check for updates needs a signed-in session";
        return;
    }
    Q_EMIT showCheckUpdatesSpinner();
    if (updateCheckInProgress)
        return;
    updateCheckInProgress = true;
    updateCheckAnswered = false;
    qDebug() << "Start request app latest version";
    // What an earlier check offered is not offered by this one until its reply says so.
    updateUrl.clear();
    updateSha256.clear();
    updateCheckApi = systemApi;
    ++unansweredVersionRequests;
    systemApi->getAppLatestVersion(productCode);
    releaseUpdateDownload();
}

void UpdatePath::checkForUpdatesSpinnerClosed()
{
    updateCheckInProgress = false;
    versionRepliesToDrop = unansweredVersionRequests;
    if (updateDownload)
        updateDownload->cancelDownload();
}

bool UpdatePath::takeVersionReply(const QObject *t_from)
{
    // A replaced endpoint object's check has been sent again on the current one (a direct
    // call has no sender).
    if (t_from && t_from != systemApi)
        return false;
    if (unansweredVersionRequests > 0)
        --unansweredVersionRequests;
    if (versionRepliesToDrop > 0) {
        --versionRepliesToDrop;
        qDebug() << "Check updates: reply of a closed check is dropped";
        return false;
    }
    return updateCheckInProgress;
}

void UpdatePath::onAppLatestVersionReceived(const QObject *t_from,
                                            const QMap<QString *, Orvex::OXAppVersionComponent *> *summary)
{
    if (!takeVersionReply(t_from))
        return;
    if (!summary || summary->isEmpty()) {
        qWarning() << "Check updates response is empty";
        failUpdateCheck(QString());
        return;
    }
    // One product code was asked for; should the service send more, its component wins.
    const QString productCode = OXPlatformDetails::instance()->updateProductCode();
    const Orvex::OXAppVersionComponent *component = summary->first();
    for (auto it = summary->cbegin(); it != summary->cend(); ++it) {
        if (it.key() && *it.key() == productCode && it.value()) {
            component = it.value();
            break;
        }
    }
    const QMap<QString, QString *> resources =
        component && component->resources ? *component->resources : QMap<QString, QString *>();
    const auto resource = [&resources](const QString &t_key) {
        const QString *value = resources.value(t_key);
        return value ? *value : QString();
    };

    const QString version = resource(QStringLiteral("version"));
    if (version.isEmpty()) {
        Q_EMIT newAppVersionFound(QString());
        updateUrl.clear();
        failUpdateCheck(QStringLiteral("Check updates: version is empty"));
        return;
    }
    // Any difference counts, an older version too: the service names the one to run. The
    // entry point sets the application's version to the build's.
    QString running = QCoreApplication::applicationVersion();
    if (running.isEmpty())
        running = QString::fromLatin1(OrvexConfig::appVersion);
    const bool hasUpdates = version.compare(running, Qt::CaseInsensitive) != 0;
    Q_EMIT newAppVersionFound(version);
    qDebug() << "Check updates: new version" << version;

    const int architecture = OXPlatformDetails::instance()->architecture();
    const QString urlKey = architecture != 0 ? QStringLiteral("url_%1").arg(architecture) : QStringLiteral("url");
    const QString digestKey = architecture != 0 && architecture != 64 ? QStringLiteral("sha256_%1").arg(architecture)
                                                                      : QStringLiteral("sha256");
    // Stored before the window hears of the result, so that "Download Now" finds them.
    updateUrl = resource(urlKey);
    updateSha256 = resource(digestKey);
    qDebug() << "Check updates: url" << Orvex::OXHttpRequestWorker::loggableUrl(QUrl(updateUrl, QUrl::TolerantMode));
    updateCheckAnswered = true;
    Q_EMIT checkUpdatesCompleted(hasUpdates);
}

void UpdatePath::failUpdateCheck(const QString &t_logText)
{
    if (!t_logText.isEmpty())
        qDebug().noquote() << t_logText;
    Q_EMIT forceCheckUpdatesSpinnerClose();
    showError(QCoreApplication::translate("Dashboard", "Error occurred. Please try again later."));
}

bool UpdatePath::takeFailedVersionReply(const QObject *t_from, bool t_isAuthenticationError)
{
    if (!takeVersionReply(t_from))
        return false;
    if (!t_isAuthenticationError)
        Q_EMIT forceCheckUpdatesSpinnerClose();
    return true;
}

void UpdatePath::downloadUpdate()
{
    if (updateUrl.isEmpty()) {
        qWarning() << "Url is empty";
        showError(QCoreApplication::translate("Dashboard", "Error occurred. Please try again later."));
        return;
    }
    Q_EMIT downloadingNewAppVersion();
    if (!updateDownload) {
        updateDownload = new HttpDownload(this);
        updateDownload->name = QStringLiteral("Update");
        connect(updateDownload, &HttpDownload::onReady, this, &UpdatePath::onUpdateDownloaded);
        connect(updateDownload, &HttpDownload::onDownloadProgress, this, &UpdatePath::downloadProgress);
        connect(updateDownload, &HttpDownload::onError, this, &UpdatePath::onUpdateDownloadFailed);
        connect(updateDownload, &HttpDownload::onRejected, this, &UpdatePath::onUpdateDownloadRejected);
    }
    // The digest is taken over the bytes received, before anything is written: a file
    // that does not match never lies in Downloads under its runnable name, and the one
    // that does is written read-only and handed over as written.
    const QString expected = updateSha256;
    updateDownload->setBodyCheck([expected](const QByteArray &t_body) {
        // Hexadecimal in either case; anything else, a missing digest included, never matches.
        static const QRegularExpression sha256Text(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(t_body, QCryptographicHash::Sha256).toHex());
        return sha256Text.match(expected).hasMatch() && digest.compare(expected, Qt::CaseInsensitive) == 0;
    });
    updateDownload->setReadOnly(true);
    qDebug() << "Start download update";
    updateDownload->getData(updateUrl);
}

void UpdatePath::releaseUpdateDownload()
{
    if (!updateDownload)
        return;
    HttpDownload *old = updateDownload;
    updateDownload = nullptr;
    old->disconnect(this);
    old->cancelDownload();
    old->deleteLater();
}

void UpdatePath::abandonUpdate()
{
    const bool windowOpen = updateCheckInProgress;
    updateCheckInProgress = false;
    updateCheckAnswered = false;
    // An answer still on its way belongs to the user who has left.
    versionRepliesToDrop = unansweredVersionRequests;
    updateUrl.clear();
    updateSha256.clear();
    // Before the window goes: nothing of the transfer may report, let alone start a file.
    releaseUpdateDownload();
    if (windowOpen) {
        qDebug() << "Update check abandoned: the user has left";
        Q_EMIT forceCheckUpdatesSpinnerClose();
    }
}

void UpdatePath::onUpdateDownloaded(const QString &t_path)
{
    // The downloader saved the file only once its bytes matched the digest.
    qDebug() << "Update downloading is completed" << t_path;
    Q_EMIT downloadingNewAppVersionCompleted();
    if (!UrlOpener::openLocalFile(t_path)) {
        qWarning() << "Update installer could not be started" << t_path;
        showError(QCoreApplication::translate("Dashboard", "The update was saved as %1 but could not be started.")
                      .arg(QDir::toNativeSeparators(t_path)));
    }
}

void UpdatePath::onUpdateDownloadRejected()
{
    qWarning() << "Wrong SHA256";
    qWarning() << "Incorrect downloaded update was not saved";
    Q_EMIT forceCheckUpdatesSpinnerClose();
    showError(QCoreApplication::translate("Dashboard", "Incorrect file was downloaded. Please try again."));
}

void UpdatePath::onUpdateDownloadFailed(const QString &t_message)
{
    qWarning() << "Update downloading error" << t_message;
    Q_EMIT forceCheckUpdatesSpinnerClose();
    showError(t_message);
}
