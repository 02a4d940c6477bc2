#include "dashboard.h"
#include "settingskeys.h"

#include "ApiErrorResponseHandler.h"
#include "OXAppVersionComponent.h"
#include "OXHttpRequestWorker.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "httpdownload.h"
#include "orvexconfig.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "urlopener.h"
#include "userdialogs.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A stored window size as the settings store gives it back: a number, or text (the form
// in which a settings file returns every value). Halves round away from zero, text that
// is no number gives 0, and a size larger than the available one shrinks to 80 % of it.
int windowSizeFrom(const QVariant &t_stored, int t_available)
{
    bool isNumber = false;
    const double number = t_stored.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number))
        return 0;
    const double rounded = std::round(number);
    if (rounded > t_available)
        return static_cast<int>(t_available * 0.8);
    return static_cast<int>(std::max(rounded, static_cast<double>(std::numeric_limits<int>::min())));
}

} // namespace

Dashboard::Dashboard()
    : QObject(nullptr)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    OXUserSettings *settings = OXUserSettings::instance();
    const int width = windowSizeFrom(
        settings->value(SettingsKeys::uiGroup, SettingsKeys::windowWidth, available.width() * 0.5), available.width());
    const int height =
        windowSizeFrom(settings->value(SettingsKeys::uiGroup, SettingsKeys::windowHeight, available.height() * 0.5),
                       available.height());
    setWindowWidth(width);
    setWindowHeight(height);

    OXUserSession *session = OXUserSession::instance();
    connect(session, &OXUserSession::tokenReceived, this, [this](bool) {
        qDebug() << "Dashboard.tokenReceived";
        onLoginCompleted();
    });
    connect(session, &OXUserSession::onAuthError, this, &Dashboard::onAuthorizationFailed);
    connectUpdatePath();
}

Dashboard::~Dashboard() = default;

void Dashboard::setIsSigningOut(bool t_isSigningOut)
{
    isSigningOut = t_isSigningOut;
    Q_EMIT isSigningOutChanged(isSigningOut);
}

void Dashboard::setErrorMessage(const QString &t_errorMessage)
{
    if (!t_errorMessage.isEmpty())
        qWarning() << "Error:" << t_errorMessage;
    if (t_errorMessage == errorMessage)
        return;
    errorMessage = t_errorMessage;
    Q_EMIT errorMessageChanged(errorMessage);
    if (errorMessage.isEmpty())
        setIsSignInButtonVisible(false);
}

void Dashboard::setIsSignInButtonVisible(bool t_isSignInButtonVisible)
{
    isSignInButtonVisible = t_isSignInButtonVisible;
    Q_EMIT isSignInButtonVisibleChanged(isSignInButtonVisible);
}

void Dashboard::setFilterList(DeviceFilterModel *t_filterList)
{
    filterList = t_filterList;
    Q_EMIT filterListChanged();
}

void Dashboard::setIsSmallMode(bool t_isSmallMode)
{
    isSmallMode = t_isSmallMode;
    qDebug() << "App mode is" << (isSmallMode ? "small" : "extended");
    Q_EMIT isSmallModeChanged(isSmallMode);
}

void Dashboard::setIsEndUser(bool t_isEndUser)
{
    isEndUser = t_isEndUser;
    qDebug() << "User is" << (isEndUser ? "END" : "TECHNICIAN");
    Q_EMIT isEndUserChanged(isEndUser);
}

void Dashboard::setIsLoading(bool t_isLoading)
{
    if (isLoading == t_isLoading)
        return;
    isLoading = t_isLoading;
    Q_EMIT isLoadingChanged(isLoading);
}

void Dashboard::setSelectedOrgIndex(int t_selectedOrgIndex)
{
    qDebug() << "Set selected Organization index =" << t_selectedOrgIndex;
    if (selectedOrgIndex == t_selectedOrgIndex)
        return;
    selectedOrgIndex = t_selectedOrgIndex;
    Q_EMIT selectedOrgIndexChanged(selectedOrgIndex);
}

void Dashboard::setSelectedOrgId(int t_selectedOrgId)
{
    qDebug() << "Set selected Organization Id =" << t_selectedOrgId;
    if (selectedOrgId == t_selectedOrgId)
        return;
    selectedOrgId = t_selectedOrgId;
    Q_EMIT selectedOrgIdChanged(selectedOrgId);
}

void Dashboard::setNewAppVersion(const QString &t_newAppVersion)
{
    newAppVersion = t_newAppVersion;
    Q_EMIT newAppVersionChanged();
}

void Dashboard::setSearchString(const QString &t_searchString)
{
    searchString = t_searchString;
    Q_EMIT searchStringChanged(searchString);
}

void Dashboard::setSearchResultCount(int t_searchResultCount)
{
    searchResultCount = t_searchResultCount;
    Q_EMIT searchResultCountChanged(searchResultCount);
}

void Dashboard::setSelectedDeviceId(int t_id)
{
    selectedDeviceId = t_id;
}

void Dashboard::setSelectedDeviceIndex(int t_id)
{
    selectedDeviceIndex = t_id;
}

void Dashboard::showWarning(QString t_title, QString t_message)
{
    UserDialogs::instance()->warning(t_title, t_message);
}

bool Dashboard::storeWindowSize(int &t_size, int t_value, const QString &t_key)
{
    if (t_value == t_size)
        return false;
    t_size = t_value;
    OXUserSettings::instance()->setValue(SettingsKeys::uiGroup, t_key, t_size);
    return true;
}

void Dashboard::setWindowWidth(int t_windowWidth)
{
    if (storeWindowSize(windowWidth, t_windowWidth, SettingsKeys::windowWidth))
        Q_EMIT windowWidthChanged();
}

void Dashboard::setWindowHeight(int t_windowHeight)
{
    if (storeWindowSize(windowHeight, t_windowHeight, SettingsKeys::windowHeight))
        Q_EMIT windowHeightChanged();
}

void Dashboard::start()
{
    OXUserSession *session = OXUserSession::instance();
    if (session->isSessionInvalid()) {
        if (OXUserSettings::instance()->isOpenMinimizedAtStart())
            Q_EMIT closeAll();
        else
            Q_EMIT showLogin();
        return;
    }
    if (session->isTokenAlive()) {
        qDebug() << "Token is alive";
        onLoginCompleted();
    } else {
        qDebug() << "Token is expired";
        session->refreshToken();
    }
    if (OXUserSettings::instance()->isOpenMinimizedAtStart())
        Q_EMIT closeAll();
    else
        Q_EMIT showMainWindow();
}

void Dashboard::onLoginCompleted()
{
    OXUserSession *session = OXUserSession::instance();
    // A replaced endpoint still delivers the replies it waits for, then goes.
    if (systemApi)
        systemApi->deleteWhenIdle();
    systemApi = new Orvex::OXSystemApi(session->baseUrl(), session->apiBasePath());
    systemApi->setParent(this);
    systemApi->defaultHeaders.insert(QStringLiteral("Authorization"), session->authorizationValue());

    connect(systemApi, &Orvex::OXSystemApi::getUserProfileSignal, this, &Dashboard::onUserProfileReceived);
    connect(systemApi, &Orvex::OXSystemApi::getUserProfileSignalEFull, this,
            &Dashboard::onUserProfileReceivedWithErrorFull);
    systemApi->getUserProfile();

    connect(systemApi, &Orvex::OXSystemApi::revokeTokenSignal, this, &Dashboard::onRevokeTokenReceived);
    connect(systemApi, &Orvex::OXSystemApi::revokeTokenSignalEFull, this,
            &Dashboard::onRevokeTokenReceivedWithErrorFull);
}

void Dashboard::onUserProfileReceived(Orvex::OXUser *output)
{
    OXUserSession *session = OXUserSession::instance();
    if (output) {
        session->userType = output->userType ? *output->userType : QString();
        session->userId = output->id;
    } else {
        session->userType = QString();
    }
    qDebug() << "User profile response: userType =" << session->userType;
}

void Dashboard::onUserProfileReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError,
                                                   QString &error_str)
{
    qWarning() << "User profile response error:" << error_str << QString::fromUtf8(worker->response.constData());
    OXUserSession::instance()->userType = QString();
}

void Dashboard::signOut()
{
    setIsSigningOut(true);
    OXUserSession *session = OXUserSession::instance();
    if (!systemApi) {
        // No token has arrived in this run: there is nothing to revoke.
        finishSignOut();
        return;
    }
    if (!session->refreshTokenValue.isEmpty()) {
        revoke(QStringLiteral("refresh_token"), session->refreshTokenValue);
        return;
    }
    if (!session->accessToken.isEmpty()) {
        revoke(QStringLiteral("access_token"), session->accessToken);
        return;
    }
    onRevokeTokenReceived();
}

void Dashboard::revoke(const QString &t_tokenTypeHint, const QString &t_token)
{
    OXUserSession *session = OXUserSession::instance();
    systemApi->revokeToken(session->oauthPath(), session->clientId(), t_tokenTypeHint, t_token);
}

void Dashboard::onRevokeTokenReceived()
{
    OXUserSession *session = OXUserSession::instance();
    if (!session->refreshTokenValue.isEmpty()) {
        // This reply answers the refresh token's revocation.
        session->clearRefreshToken();
        if (!session->accessToken.isEmpty() && systemApi) {
            revoke(QStringLiteral("access_token"), session->accessToken);
            return;
        }
    }
    finishSignOut();
}

void Dashboard::onRevokeTokenReceivedWithErrorFull(Orvex::OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                   QString &error_str)
{
    qDebug() << "Sign out ERROR" << error_str;
    setIsSigningOut(false);
    switch (UserDialogs::instance()->signOutFailed(tr("Error occurred. Please try again."), tr("Sign out locally"))) {
    case UserDialogs::SignOutFailureChoice::Retry:
        signOut();
        break;
    case UserDialogs::SignOutFailureChoice::SignOutLocally: {
        OXUserSession *session = OXUserSession::instance();
        session->clearRefreshToken();
        session->clearToken();
        Q_EMIT showLogin();
        break;
    }
    case UserDialogs::SignOutFailureChoice::Cancel:
        break;
    }
}

void Dashboard::finishSignOut()
{
    OXUserSession *session = OXUserSession::instance();
    // Only reachable with a refresh token when nothing could revoke it; a sign-out never
    // leaves one behind.
    if (!session->refreshTokenValue.isEmpty())
        session->clearRefreshToken();
    session->clearToken();
    setIsSigningOut(false);
    Q_EMIT showLogin();
}

void Dashboard::checkForUpdates()
{
    const QString productCode = OXPlatformDetails::instance()->updateProductCode();
    if (productCode.isEmpty()) {
        // The menus offer no check then; a call from elsewhere (the start-up check) ends here.
        qDebug() << "Check for updates: this build has no installer of its own";
        return;
    }
    if (!systemApi) {
        // The menus offer the check only to a signed-in user; without a token there is no
        // one to ask, and an update window would wait forever.
        qWarning() << "Check for updates needs a signed-in session";
        return;
    }
    Q_EMIT showCheckUpdatesSpinner();
    if (updateCheckInProgress)
        return;
    updateCheckInProgress = true;
    qDebug() << "Start request app latest version";
    // What an earlier check offered is not offered by this one until its reply says so.
    updateUrl.clear();
    updateSha256.clear();
    connectUpdateReplies();
    updateCheckApi = systemApi;
    systemApi->getAppLatestVersion(productCode);
    releaseUpdateDownload();
}

void Dashboard::checkForUpdatesSpinnerClosed()
{
    updateCheckInProgress = false;
    if (updateDownload)
        updateDownload->cancelDownload();
}

void Dashboard::openOrvexDashboard()
{
    const QString url = OXUserSession::instance()->baseUrl();
    qDebug() << "Open url:" << url;
    UrlOpener::openUrl(QUrl(url, QUrl::TolerantMode));
}

void Dashboard::aboutOrvexDesktop()
{
    Q_EMIT showAbout();
}

void Dashboard::onAuthorizationFailed(const QString &t_error)
{
    setErrorMessage(t_error);
    setIsSignInButtonVisible(true);
}

// Device loading and search. Not built yet: these only log.
void Dashboard::onDevicesDetailedReceived(QList<Orvex::OXDevice *> *, qlonglong)
{}
void Dashboard::onDevicesDetailedReceivedWithErrorFull(Orvex::OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                       QString &, qlonglong)
{}
void Dashboard::onSearchDevicesReceived(Orvex::OXDeviceSearchResults *)
{}
void Dashboard::onSearchDevicesReceivedWithErrorFull(Orvex::OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                     QString &)
{}
void Dashboard::requestDevicesByOrg()
{
    qWarning() << "Device loading is not available yet";
}
void Dashboard::makeSearch(QString)
{
    qWarning() << "Device search is not available yet";
}
void Dashboard::reload()
{
    requestDevicesByOrg();
}

// Management options and device actions. Not built yet.
void Dashboard::onDeviceManagementOptionsReceived(const QList<QString *> *, int)
{}
void Dashboard::onDeviceManagementOptionsReceivedWithEFull(Orvex::OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                           QString &, int)
{}
void Dashboard::openRemoteDesktop(int t_nodeId)
{
    Q_EMIT showRDP(t_nodeId);
}
void Dashboard::requestDeviceManagementOptions()
{
    qWarning() << "Management options are not available yet";
}
QString Dashboard::appEnvUrl()
{
    return OXUserSession::instance()->baseUrl();
}

// Error presentation of failed requests.
void Dashboard::handleErrorMessage(QNetworkReply::NetworkError t_error, const QString &t_errorText,
                                   const QString &t_body, bool t_showInLabel)
{
    qWarning() << "handleErrorMessage" << t_errorText
               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(t_error) << t_body;
    ApiErrorResponseHandler *handler = ApiErrorResponseHandler::instance();
    if (handler->isAuthenticationError(t_error, t_body)) {
        onAuthenticationRequiredError();
        return;
    }
    loadState = 0;
    setIsLoading(false);
    const QString message = handler->errorMessage(t_errorText, t_body);
    if (t_showInLabel)
        setErrorMessage(message);
    UserDialogs::instance()->critical(tr("Error"), message);
}

void Dashboard::onAuthenticationRequiredError()
{
    qDebug() << "On authentication required error";
    OXUserSession *session = OXUserSession::instance();
    if (session->canRefreshToken()) {
        session->refreshToken();
        return;
    }
    Q_EMIT forceCheckUpdatesSpinnerClose();
    loadState = 0;
    session->clearRefreshToken();
    session->clearToken();
    Q_EMIT showLogin();
}

// Update download.
void Dashboard::connectUpdatePath()
{
    OXUserSession *session = OXUserSession::instance();
    // Connected after the token handler: by now the new endpoint object exists. A check
    // whose request went to the replaced one is sent again, unless the token handler has
    // done so already.
    connect(session, &OXUserSession::tokenReceived, this, [this](bool) {
        if (!updateCheckInProgress || !systemApi || updateCheckApi == systemApi)
            return;
        updateCheckInProgress = false;
        checkForUpdates();
    });
    // The refresh that a check's own authentication failure asked for has failed: nothing
    // will answer the open update window any more.
    connect(session, &OXUserSession::onAuthError, this, [this](const QString &) {
        if (updateCheckInProgress)
            Q_EMIT forceCheckUpdatesSpinnerClose();
    });
}

void Dashboard::connectUpdateReplies()
{
    // The token handler may have connected them already; a second connection would handle
    // every reply twice.
    connect(systemApi, &Orvex::OXSystemApi::getAppLatestVersionSignal, this, &Dashboard::onAppLatestVersionReceived,
            Qt::UniqueConnection);
    connect(systemApi, &Orvex::OXSystemApi::getAppLatestVersionSignalEFull, this,
            &Dashboard::onAppLatestVersionReceivedWithErrorFull, Qt::UniqueConnection);
}

void Dashboard::onAppLatestVersionReceived(const QMap<QString *, Orvex::OXAppVersionComponent *> *summary)
{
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
        setNewAppVersion(QString());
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
    setNewAppVersion(version);
    qDebug() << "Check updates: new version" << version;

    const int architecture = OXPlatformDetails::instance()->architecture();
    const QString urlKey = architecture != 0 ? QStringLiteral("url_%1").arg(architecture) : QStringLiteral("url");
    const QString digestKey = architecture != 0 && architecture != 64 ? QStringLiteral("sha256_%1").arg(architecture)
                                                                      : QStringLiteral("sha256");
    // Stored before the window hears of the result, so that "Download Now" finds them.
    updateUrl = resource(urlKey);
    updateSha256 = resource(digestKey);
    qDebug() << "Check updates: url" << HttpDownload::loggableUrl(QUrl(updateUrl, QUrl::TolerantMode));
    Q_EMIT checkUpdatesCompleted(hasUpdates);
}

void Dashboard::failUpdateCheck(const QString &t_logText)
{
    if (!t_logText.isEmpty())
        qDebug().noquote() << t_logText;
    Q_EMIT forceCheckUpdatesSpinnerClose();
    UserDialogs::instance()->critical(tr("Error"), tr("Error occurred. Please try again later."));
}

void Dashboard::onAppLatestVersionReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                                        QNetworkReply::NetworkError error_type, QString &error_str)
{
    qWarning() << "Check updates response error:" << error_str;
    const QString body = worker ? QString::fromUtf8(worker->response.constData()) : QString();
    if (!ApiErrorResponseHandler::instance()->isAuthenticationError(error_type, body))
        Q_EMIT forceCheckUpdatesSpinnerClose();
    handleErrorMessage(error_type, error_str, body, false);
}

void Dashboard::downloadUpdate()
{
    if (updateUrl.isEmpty()) {
        qWarning() << "Url is empty";
        UserDialogs::instance()->critical(tr("Error"), tr("Error occurred. Please try again later."));
        return;
    }
    Q_EMIT downloadingNewAppVersion();
    if (!updateDownload) {
        updateDownload = new HttpDownload(this);
        updateDownload->name = QStringLiteral("Update");
        connect(updateDownload, &HttpDownload::onReady, this, &Dashboard::onUpdateDownloaded);
        connect(updateDownload, &HttpDownload::onDownloadProgress, this, &Dashboard::downloadProgress);
        connect(updateDownload, &HttpDownload::onError, this, &Dashboard::onUpdateDownloadFailed);
    }
    qDebug() << "Start download update";
    updateDownload->getData(updateUrl);
}

void Dashboard::releaseUpdateDownload()
{
    if (!updateDownload)
        return;
    HttpDownload *old = updateDownload;
    updateDownload = nullptr;
    old->disconnect(this);
    old->cancelDownload();
    old->deleteLater();
}

void Dashboard::onUpdateDownloaded(const QString &t_path)
{
    qDebug() << "Update downloading is completed" << t_path;
    QString digest;
    QFile file(t_path);
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (hash.addData(&file))
            digest = QString::fromLatin1(hash.result().toHex());
        file.close();
    }
    // Hexadecimal in either case; anything else, a missing digest included, never matches.
    static const QRegularExpression sha256Text(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const bool verified = !digest.isEmpty() && sha256Text.match(updateSha256).hasMatch()
                          && digest.compare(updateSha256, Qt::CaseInsensitive) == 0;
    if (!verified) {
        qWarning() << "Wrong SHA256";
        // The downloader made this file under a name of its own: no file of the user's.
        if (QFile::remove(t_path))
            qWarning() << "Incorrect downloaded update was removed";
        else
            qWarning() << "Incorrect downloaded update failed to remove";
        Q_EMIT forceCheckUpdatesSpinnerClose();
        UserDialogs::instance()->critical(tr("Error"), tr("Incorrect file was downloaded. Please try again."));
        return;
    }
    Q_EMIT downloadingNewAppVersionCompleted();
    if (!UrlOpener::openLocalFile(t_path)) {
        qWarning() << "Update installer could not be started" << t_path;
        UserDialogs::instance()->critical(
            tr("Error"),
            tr("The update was saved as %1 but could not be started.").arg(QDir::toNativeSeparators(t_path)));
    }
}

void Dashboard::onUpdateDownloadFailed(const QString &t_message)
{
    qWarning() << "Update downloading error" << t_message;
    Q_EMIT forceCheckUpdatesSpinnerClose();
    UserDialogs::instance()->critical(tr("Error"), t_message);
}
