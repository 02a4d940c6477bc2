#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "settingskeys.h"

#include "OXDevicesApi.h"
#include "OXHttpRequestWorker.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "urlopener.h"
#include "userdialogs.h"

#include <QDebug>
#include <QGuiApplication>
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

    // Management options: every newly shown list, and every new account, asks again.
    connect(this, &Dashboard::filterListChanged, this, &Dashboard::forgetOptionsRequest);
    connect(session, &OXUserSession::tokenInvalidated, this, &Dashboard::endOptionsSession);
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
    forgetDevicesApi();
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
    // The tray, the idle timer and the window's button can meet: one chain at a time.
    // Retry after a failure still comes through, the flag is cleared before the box shows.
    if (isSigningOut) {
        qDebug() << "Sign out already running";
        return;
    }
    setIsSigningOut(true);
    OXUserSession *session = OXUserSession::instance();
    // A refresh still under way would store a new token pair after the sign-out, and
    // its refresh token would never be revoked.
    session->abandonAuthorization();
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
    systemApi->getAppLatestVersion(OXPlatformDetails::instance()->isWindows() ? QStringLiteral("ORVEX_DESKTOP_WINDOWS")
                                                                              : QStringLiteral("ORVEX_DESKTOP_MAC"));
}

void Dashboard::checkForUpdatesSpinnerClosed()
{
    updateCheckInProgress = false;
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

// Management options and device actions.

void Dashboard::requestDeviceManagementOptions()
{
    if (lastOptionsNodeId == selectedDeviceId)
        return; // asked already
    OXUserSession *session = OXUserSession::instance();
    if (session->accessToken.isEmpty()) {
        qDebug() << "Management options need a signed-in session";
        return;
    }
    if (!devicesApi) {
        devicesApi = new Orvex::OXDevicesApi(session->baseUrl(), session->apiBasePath());
        devicesApi->setParent(this);
        devicesApi->defaultHeaders.insert(QStringLiteral("Authorization"), session->authorizationValue());
        connect(devicesApi, &Orvex::OXDevicesApi::getDeviceManagementOptionsSignal, this,
                &Dashboard::onDeviceManagementOptionsReceived);
        connect(devicesApi, &Orvex::OXDevicesApi::getDeviceManagementOptionsSignalEFull, this,
                &Dashboard::onDeviceManagementOptionsReceivedWithEFull);
    }
    devicesApi->getDeviceManagementOptions(selectedDeviceId);
    lastOptionsNodeId = selectedDeviceId;
}

void Dashboard::onDeviceManagementOptionsReceived(const QList<QString *> *summary, int nodeId)
{
    if (nodeId != selectedDeviceId)
        return; // the user has moved on
    QStringList options;
    if (summary) {
        for (const QString *option : *summary) {
            if (!option)
                continue;
            // The service's name of its own remote tool differs from the one the rows use.
            options << (option->compare(QLatin1String("orvex_connect"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("orvexconnect")
                            : *option);
        }
    }
    // The row is looked up by its node id: the selected index moves with every hover and
    // every rebuilt or filtered list, and may name another device by now.
    const QModelIndex row = sourceRowOfNode(nodeId);
    if (!row.isValid())
        return;
    QAbstractItemModel *source = filterList->sourceModel();
    if (!source->setData(row, options, DeviceListModel::ManagementOptionsRole))
        return;
    if (isCurrentDeviceRow(row))
        Q_EMIT managementActionsUpdated();
}

void Dashboard::onDeviceManagementOptionsReceivedWithEFull(Orvex::OXHttpRequestWorker *worker,
                                                           QNetworkReply::NetworkError error_type, QString &error_str,
                                                           int nodeId)
{
    qWarning() << "Error getting device" << nodeId << "management options:" << error_str;
    // The device is asked again the next time it is pointed at.
    if (lastOptionsNodeId == nodeId)
        lastOptionsNodeId = 0;
    const QString body = QString::fromUtf8(worker->response.constData());
    Q_UNUSED(error_type)
    Q_UNUSED(body)
}

void Dashboard::openRemoteDesktop(int t_nodeId)
{
    qDebug() << "Open Remote Desktop for node id =" << t_nodeId;
    Q_EMIT showRDP(t_nodeId);
}

QString Dashboard::appEnvUrl()
{
    return OXUserSession::instance()->baseUrl();
}

void Dashboard::forgetDevicesApi()
{
    if (!devicesApi)
        return;
    // Replies still in flight on it are delivered, then it goes.
    devicesApi->deleteWhenIdle();
    devicesApi = nullptr;
}

void Dashboard::forgetOptionsRequest()
{
    lastOptionsNodeId = 0;
}

void Dashboard::endOptionsSession()
{
    forgetOptionsRequest();
    // What the ended account asked for must not reach the rows of the next one.
    if (devicesApi)
        devicesApi->disconnect(this);
    forgetDevicesApi();
}

QModelIndex Dashboard::sourceRowOfNode(int t_nodeId) const
{
    const QAbstractItemModel *source = filterList ? filterList->sourceModel() : nullptr;
    if (!source)
        return {};
    const int rows = source->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = source->index(row, 0);
        if (source->data(index, DeviceListModel::NodeIdRole).toInt() == t_nodeId)
            return index;
    }
    return {};
}

bool Dashboard::isCurrentDeviceRow(const QModelIndex &t_sourceRow) const
{
    const QModelIndex current = filterList->index(selectedDeviceIndex, 0);
    return current.isValid() && filterList->mapToSource(current) == t_sourceRow;
}

// Update download. Not built yet.
void Dashboard::onAppLatestVersionReceived(const QMap<QString *, Orvex::OXAppVersionComponent *> *)
{}
void Dashboard::onAppLatestVersionReceivedWithErrorFull(Orvex::OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                        QString &)
{}
void Dashboard::downloadUpdate()
{
    qWarning() << "Update download is not available yet";
}
