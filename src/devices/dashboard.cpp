/*
 * Keeps the main window's state in step with the user session, and drives device loading, search,
 * updates and sign-out through helper objects. The constructor restores the window size and gives
 * DeviceLoader a Controller of lambdas that read and write this object's members at call time. It
 * also connects the session, UpdatePath, SignOutChain and ManagementOptions. Each received or
 * still-valid token goes to onLoginCompleted, which builds a new OXSystemApi carrying the
 * Authorization header, asks for the profile, and requests the list or a search. Reply slots pass
 * sender() on to the helper that owns that endpoint. Failures meet in handleErrorMessage, and
 * authentication failures go on to TokenRecovery.
 */
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "deviceloader.h"
#include "devicerows.h"
#include "managementoptions.h"
#include "settingskeys.h"
#include "signoutchain.h"
#include "tokenrecovery.h"
#include "updatepath.h"
#include "windowsizesettings.h"

#include "ApiErrorResponseHandler.h"
#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "OXDeviceSearchResults.h"
#include "OXDevicesApi.h"
#include "OXHttpRequestWorker.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "urlopener.h"
#include "userdialogs.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTimer>
#include <QUrl>

Dashboard::Dashboard()
    : QObject(nullptr)
{
    // The property type must be known before anything reads filterList through the meta
    // object, QML type registration or not.
    qRegisterMetaType<DeviceFilterModel *>();
    // The stored size goes through the setters, which emit a change signal only when
    // WindowSizeSettings::store reports that the value changed.
    const QSize storedSize = WindowSizeSettings::stored();
    setWindowWidth(storedSize.width());
    setWindowHeight(storedSize.height());
    // Each lambda captures this and reads its member when called, not when built, so the loader
    // always sees the current endpoint, search text and loading flag.
    DeviceLoader::Controller controller;
    // After onLoginCompleted this returns the replacement endpoint, and after dropEndpoints it
    // returns null.
    controller.systemApi = [this] { return systemApi; };
    controller.selectedOrgId = [this] { return selectedOrgId; };
    controller.searchString = [this] { return searchString; };
    controller.setSearchString = [this](const QString &t_text) { setSearchString(t_text); };
    controller.setSearchResultCount = [this](int t_count) { setSearchResultCount(t_count); };
    controller.isLoading = [this] { return isLoading; };
    controller.setIsLoading = [this](bool t_isLoading) { setIsLoading(t_isLoading); };
    controller.setErrorMessage = [this](const QString &t_text) { setErrorMessage(t_text); };
    controller.searchesLocally = [this] { return searchesLocally(); };
    // Device and search failures always pass true, so their text reaches the error label and the
    // loader is set idle.
    controller.handleError = [this](QNetworkReply::NetworkError t_error, const QString &t_text, const QString &t_body) {
        handleErrorMessage(t_error, t_text, t_body, true);
    };
    // Going through schedule lets a scheduler installed by setScheduler also run the loader's own
    // timers.
    controller.schedule = [this](int t_delayMs, std::function<void()> t_callback) {
        schedule(t_delayMs, std::move(t_callback));
    };
    // Setting filterList emits filterListChanged, which the constructor's last connect turns into
    // a forgotten options request.
    controller.showFilter = [this](DeviceFilterModel *t_filter) {
        setSelectedOrgIndex(selectedOrgIndex);
        setFilterList(t_filter);
    };
    // The callback wires each endpoint object the loader creates to the four devices and search
    // reply slots below.
    deviceLoader = new DeviceLoader(
        std::move(controller),
        [this](Orvex::OXSystemApi *t_api) {
            connect(t_api, &Orvex::OXSystemApi::getDevicesDetailedSignal, this, &Dashboard::onDevicesDetailedReceived);
            connect(t_api, &Orvex::OXSystemApi::getDevicesDetailedSignalEFull, this,
                    &Dashboard::onDevicesDetailedReceivedWithErrorFull);
            connect(t_api, &Orvex::OXSystemApi::searchDevicesSignal, this, &Dashboard::onSearchDevicesReceived);
            connect(t_api, &Orvex::OXSystemApi::searchDevicesSignalEFull, this,
                    &Dashboard::onSearchDevicesReceivedWithErrorFull);
        },
        this);

    OXUserSession *session = OXUserSession::instance();
    // The bool is ignored: every received token rebuilds the endpoints and asks for the list
    // again.
    connect(session, &OXUserSession::tokenReceived, this, [this](bool) {
        qDebug() << "Dashboard.tokenReceived";
        onLoginCompleted();
    });
    connect(session, &OXUserSession::onAuthError, this, &Dashboard::onAuthorizationFailed);
    // Made after the token handler above, so that its own token handler finds the new
    // endpoint object.
    updatePath = new UpdatePath([this] { return isSigningOut; }, this);
    // These connections relay UpdatePath's signals as Dashboard signals of the same names, which
    // QML listens to.
    connect(updatePath, &UpdatePath::newAppVersionFound, this, &Dashboard::setNewAppVersion);
    connect(updatePath, &UpdatePath::downloadingNewAppVersion, this, &Dashboard::downloadingNewAppVersion);
    connect(updatePath, &UpdatePath::downloadingNewAppVersionCompleted, this,
            &Dashboard::downloadingNewAppVersionCompleted);
    connect(updatePath, &UpdatePath::showCheckUpdatesSpinner, this, &Dashboard::showCheckUpdatesSpinner);
    connect(updatePath, &UpdatePath::checkUpdatesCompleted, this, &Dashboard::checkUpdatesCompleted);
    connect(updatePath, &UpdatePath::forceCheckUpdatesSpinnerClose, this, &Dashboard::forceCheckUpdatesSpinnerClose);
    connect(updatePath, &UpdatePath::downloadProgress, this, &Dashboard::downloadProgress);
    // SignOutChain reads systemApi at call time, so it uses whichever endpoint the latest login
    // made.
    signOutChain = new SignOutChain([this] { return systemApi; }, this);
    // The flag is cleared before showLogin, so a sign-out started from the login screen is not
    // refused by the guard in signOut.
    connect(signOutChain, &SignOutChain::finished, this, [this] {
        setIsSigningOut(false);
        Q_EMIT showLogin();
    });
    // Each time the organizations load, the small mode and the selected index are worked out again
    // by id.
    connect(&organizationList, &OrganizationList::dataLoaded, this, &Dashboard::onOrganizationsLoaded);
    connect(session, &OXUserSession::tokenInvalidated, this, &Dashboard::onAccountDataInvalidated);

    // Management options: every newly shown list asks again.
    managementOptions = new ManagementOptions(
        [this](Orvex::OXDevicesApi *t_api) {
            connect(t_api, &Orvex::OXDevicesApi::getDeviceManagementOptionsSignal, this,
                    &Dashboard::onDeviceManagementOptionsReceived);
            connect(t_api, &Orvex::OXDevicesApi::getDeviceManagementOptionsSignalEFull, this,
                    &Dashboard::onDeviceManagementOptionsReceivedWithEFull);
        },
        this);
    // setFilterList emits on every call, even with the same model, so every call drops a pending
    // options request.
    connect(this, &Dashboard::filterListChanged, managementOptions, &ManagementOptions::forgetOptionsRequest);
}

// deviceLoader is deleted here, before the QObject base destructor deletes this object's children.
Dashboard::~Dashboard()
{
    // The shown list goes first, as it did before the controller had parts of its own.
    delete deviceLoader;
}

void Dashboard::setScheduler(Scheduler t_scheduler)
{
    // An empty function makes schedule fall back to QTimer::singleShot.
    scheduler = std::move(t_scheduler);
}

void Dashboard::schedule(int t_delayMs, std::function<void()> t_callback)
{
    // An empty std::function converts to false. With this as the timer's context, the callback is
    // dropped if Dashboard is destroyed first.
    if (scheduler)
        scheduler(t_delayMs, std::move(t_callback));
    else
        QTimer::singleShot(t_delayMs, this, std::move(t_callback));
}

void Dashboard::setIsSigningOut(bool t_isSigningOut)
{
    // The signal is emitted even when the value does not change.
    isSigningOut = t_isSigningOut;
    Q_EMIT isSigningOutChanged(isSigningOut);
}

void Dashboard::setErrorMessage(const QString &t_errorMessage)
{
    // Every non-empty text is logged, repeats too, but the signal fires only when the text
    // differs.
    if (!t_errorMessage.isEmpty())
        qWarning() << "Error:" << t_errorMessage;
    if (t_errorMessage == errorMessage)
        return;
    errorMessage = t_errorMessage;
    Q_EMIT errorMessageChanged(errorMessage);
    // Clearing the text also hides the sign-in button; onAuthorizationFailed therefore sets the
    // text before it shows the button.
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
    // There is no equality check here, unlike setIsLoading, so every call emits filterListChanged.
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
    // An unchanged value emits nothing, so the loader can call this freely.
    if (isLoading == t_isLoading)
        return;
    isLoading = t_isLoading;
    Q_EMIT isLoadingChanged(isLoading);
}

void Dashboard::setSelectedOrgIndex(int t_selectedOrgIndex)
{
    // The log line comes before the comparison, so a repeated index is still logged.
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
    // No signal is emitted; requestDeviceManagementOptions and the options reply slot read this
    // value.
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

void Dashboard::setWindowWidth(int t_windowWidth)
{
    // store writes the member and the setting, and returns whether anything changed.
    if (WindowSizeSettings::store(windowWidth, t_windowWidth, SettingsKeys::windowWidth))
        Q_EMIT windowWidthChanged();
}

void Dashboard::setWindowHeight(int t_windowHeight)
{
    if (WindowSizeSettings::store(windowHeight, t_windowHeight, SettingsKeys::windowHeight))
        Q_EMIT windowHeightChanged();
}

void Dashboard::start()
{
    OXUserSession *session = OXUserSession::instance();
    // An invalid session makes no attempt to log in. Starting minimized closes every window
    // instead of showing the login window.
    if (session->isSessionInvalid()) {
        if (OXUserSettings::instance()->isOpenMinimizedAtStart())
            Q_EMIT closeAll();
        else
            Q_EMIT showLogin();
        return;
    }
    // With a live token the organization list is told directly and the endpoints are built now. An
    // expired token is refreshed, and its tokenReceived signal later leads to onLoginCompleted.
    if (session->isTokenAlive()) {
        qDebug() << "Token is alive";
        organizationList.onLoginCompleted();
        onLoginCompleted();
    } else {
        qDebug() << "Token is expired";
        session->refreshToken();
    }
    // Starting minimized is honoured whether the token was alive or is still being refreshed.
    if (OXUserSettings::instance()->isOpenMinimizedAtStart())
        Q_EMIT closeAll();
    else
        Q_EMIT showMainWindow();
}

void Dashboard::onLoginCompleted()
{
    OXUserSession *session = OXUserSession::instance();
    // Endpoint objects carry the token they were made with; replaced ones still deliver
    // the replies they wait for, then go.
    managementOptions->forgetDevicesApi();
    // The old endpoint is not deleted at once, so replies it is still waiting for can arrive.
    if (systemApi)
        systemApi->deleteWhenIdle();
    systemApi = new Orvex::OXSystemApi(session->baseUrl(), session->apiBasePath());
    systemApi->setParent(this);
    // UpdatePath gets the endpoint before the header is set; it is only used after this method
    // returns.
    updatePath->setEndpoint(systemApi);
    systemApi->defaultHeaders.insert(QStringLiteral("Authorization"), session->authorizationValue());

    connect(systemApi, &Orvex::OXSystemApi::getUserProfileSignal, this, &Dashboard::onUserProfileReceived);
    connect(systemApi, &Orvex::OXSystemApi::getUserProfileSignalEFull, this,
            &Dashboard::onUserProfileReceivedWithErrorFull);
    // Until the first profile of the account answers, typing filters locally.
    awaitingUserType = !userTypeKnown;
    systemApi->getUserProfile();

    // Devices and search requests go out on endpoint objects of their own
    // (DeviceRequests).
    connect(systemApi, &Orvex::OXSystemApi::getAppLatestVersionSignal, this, &Dashboard::onAppLatestVersionReceived);
    connect(systemApi, &Orvex::OXSystemApi::getAppLatestVersionSignalEFull, this,
            &Dashboard::onAppLatestVersionReceivedWithErrorFull);
    connect(systemApi, &Orvex::OXSystemApi::revokeTokenSignal, this, &Dashboard::onRevokeTokenReceived);
    connect(systemApi, &Orvex::OXSystemApi::revokeTokenSignalEFull, this,
            &Dashboard::onRevokeTokenReceivedWithErrorFull);

    // Whatever was outstanding went with the old token: its replies no longer count, and
    // the list or search is asked for again below.
    deviceLoader->endRequests();
    // End users always get the organization's list, even with text typed, because their search
    // only filters that list locally.
    if (searchString.isEmpty() || isEndUser)
        requestDevicesByOrg();
    else
        makeSearch(searchString);

    // This runs once per Dashboard. If the setting is off at the first login, the flag stays set,
    // so a later login with the setting on still checks, 2000 ms after the login.
    if (checkUpdatesAtStartPending && OXUserSettings::instance()->isCheckUpdateAtStart()) {
        checkUpdatesAtStartPending = false;
        schedule(2000, [this] { checkForUpdates(); });
    }
}

void Dashboard::onUserProfileReceived(Orvex::OXUser *output)
{
    OXUserSession *session = OXUserSession::instance();
    if (output) {
        // A profile without userType counts as an empty type.
        session->userType = output->userType ? *output->userType : QString();
        session->userId = output->id;
    } else {
        session->userType = QString();
    }
    // Only the exact text "TECHNICIAN" makes a technician. A null profile leaves an empty type and
    // so an end user, while a failed request sets technician instead.
    setIsEndUser(session->userType != QLatin1String("TECHNICIAN"));
    qDebug() << "User profile response: userType =" << session->userType;
    updateAppMode();
    onUserTypeKnown();
}

void Dashboard::onUserProfileReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError,
                                                   QString &error_str)
{
    // The body is logged only when a worker came with the failure.
    qWarning() << "User profile response error:" << error_str
               << (worker ? ApiErrorResponseHandler::loggableBody(worker->response) : QString());
    OXUserSession::instance()->userType = QString();
    setIsEndUser(false);
    updateAppMode();
    onUserTypeKnown();
}

void Dashboard::onUserTypeKnown()
{
    // The flag is read before clearing it, so that only the first answer after login can start the
    // deferred search.
    const bool wasAwaiting = awaitingUserType;
    awaitingUserType = false;
    userTypeKnown = true;
    // Typed while the user's type was unknown, the text has only filtered the shown list;
    // a technician's search goes to the service now.
    if (wasAwaiting && !isEndUser && !searchString.isEmpty())
        makeSearch(searchString);
}

void Dashboard::updateAppMode()
{
    // "All" and at most one organization.
    setIsSmallMode(isEndUser && organizationList.items().size() <= 2);
}

void Dashboard::onOrganizationsLoaded()
{
    updateAppMode();
    // The rows may have been sorted anew or changed: the selection follows the id.
    const QVector<OrganizationRowItem> rows = organizationList.items();
    // The first row whose id matches wins, and a match needs no new request.
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).id == selectedOrgId) {
            setSelectedOrgIndex(row);
            return;
        }
    }
    // When the id is missing the selection returns to index 0 with id 0, and the list is asked for
    // again.
    qDebug() << "Selected organization is gone:" << selectedOrgId;
    setSelectedOrgIndex(0);
    setSelectedOrgId(0);
    requestDevicesByOrg();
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
    // A pending update is dropped before the chain's revocations start.
    updatePath->abandonUpdate();
    signOutChain->start();
}

void Dashboard::onRevokeTokenReceived()
{
    // A revocation reply that comes when no sign-out is running does nothing.
    if (!isSigningOut)
        return;
    signOutChain->onTokenRevoked();
}

void Dashboard::onRevokeTokenReceivedWithErrorFull(Orvex::OXHttpRequestWorker *, QNetworkReply::NetworkError,
                                                   QString &error_str)
{
    qDebug() << "Sign out ERROR" << error_str;
    // The chain and the flag are reset before the dialog blocks, so Retry passes the guard in
    // signOut and starts a new chain.
    signOutChain->forget();
    setIsSigningOut(false);
    switch (UserDialogs::instance()->signOutFailed(tr("Error occurred. Please try again."), tr("Sign out locally"))) {
    case UserDialogs::SignOutFailureChoice::Retry:
        signOut();
        break;
    case UserDialogs::SignOutFailureChoice::SignOutLocally:
        // Signing out locally goes straight to the login window, without the chain's finished
        // signal.
        signOutChain->signOutLocally();
        Q_EMIT showLogin();
        break;
    case UserDialogs::SignOutFailureChoice::Cancel:
        break;
    }
}

void Dashboard::openOrvexDashboard()
{
    const QString url = OXUserSession::instance()->baseUrl();
    qDebug() << "Open url:" << url;
    // TolerantMode accepts the base URL even when it is not strictly encoded.
    UrlOpener::openUrl(QUrl(url, QUrl::TolerantMode));
}

void Dashboard::aboutOrvexDesktop()
{
    Q_EMIT showAbout();
}

// Update path.

void Dashboard::checkForUpdates()
{
    updatePath->checkForUpdates();
}

void Dashboard::checkForUpdatesSpinnerClosed()
{
    updatePath->checkForUpdatesSpinnerClosed();
}

void Dashboard::downloadUpdate()
{
    updatePath->downloadUpdate();
}

void Dashboard::onAppLatestVersionReceived(const QMap<QString *, Orvex::OXAppVersionComponent *> *summary)
{
    // sender() lets UpdatePath tell the reply of its current endpoint apart from replies of
    // replaced ones.
    updatePath->onAppLatestVersionReceived(sender(), summary);
}

void Dashboard::onAppLatestVersionReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                                        QNetworkReply::NetworkError error_type, QString &error_str)
{
    qWarning() << "Check updates response error:" << error_str;
    // The body is empty when no worker comes with the failure.
    const QString body = worker ? QString::fromUtf8(worker->response.constData()) : QString();
    const bool isAuthenticationError = ApiErrorResponseHandler::instance()->isAuthenticationError(error_type, body);
    // Only a failure that UpdatePath accepts as its own is reported. It passes false, so the
    // device list's label and loading state stay as they are.
    if (updatePath->takeFailedVersionReply(sender(), isAuthenticationError))
        handleErrorMessage(error_type, error_str, body, false);
}

void Dashboard::onAuthorizationFailed(const QString &t_error)
{
    // Also the rows of an answer still being built off the GUI thread: shown later, they
    // would hide the text and the sign-in button. The answer stays in the cache.
    deviceLoader->endRequests();
    // The text is set before the button is shown, because setErrorMessage hides the button only
    // when the text is empty.
    setErrorMessage(t_error);
    setIsSignInButtonVisible(true);
}

void Dashboard::handleErrorMessage(QNetworkReply::NetworkError t_error, const QString &t_errorText,
                                   const QString &t_body, bool t_showInLabel)
{
    qWarning() << "handleErrorMessage" << t_errorText
               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(t_error)
               << ApiErrorResponseHandler::loggableBody(t_body.toUtf8());
    // An authentication failure never shows a dialog: it goes to token recovery.
    if (ApiErrorResponseHandler::instance()->isAuthenticationError(t_error, t_body)) {
        // Called from a reply slot, the sender is the endpoint object that sent the request.
        onAuthenticationRequiredError(TokenRecovery::authorizationOf(sender()));
        // No refresh brings the list back while a sign-out runs: its request ends here, so
        // that a cancelled sign-out leaves a list that can be asked for again.
        if (isSigningOut && t_showInLabel) {
            deviceLoader->setIdle();
            setIsLoading(false);
        }
        return;
    }
    // Only the device list's own failures end its request; a failed update check leaves
    // an outstanding devices or search reply to be taken.
    if (t_showInLabel) {
        deviceLoader->setIdle();
        setIsLoading(false);
    }
    // Every other failure opens the critical dialog, and the label gets the same text only when
    // t_showInLabel is true.
    const QString text = ApiErrorResponseHandler::instance()->errorMessage(t_errorText, t_body);
    if (t_showInLabel)
        setErrorMessage(text);
    UserDialogs::instance()->critical(tr("Error"), text);
}

void Dashboard::onAuthenticationRequiredError(const QString &t_failedAuthorization)
{
    // recover returns true when it has started a refresh or is waiting on one; otherwise the
    // session is ended and the login window shown.
    if (TokenRecovery::recover(t_failedAuthorization, isSigningOut))
        return;
    Q_EMIT forceCheckUpdatesSpinnerClose();
    deviceLoader->setIdle();
    TokenRecovery::endSession();
    Q_EMIT showLogin();
}

// Device loading and search.

DeviceRowItem Dashboard::deviceRowFromDevice(const Orvex::OXDevice &t_device)
{
    return DeviceRowBuilder::deviceRowFromDevice(t_device);
}

DeviceRowItem Dashboard::deviceRowFromSearchMatch(const Orvex::OXDeviceSearchMatch &t_match)
{
    return DeviceRowBuilder::deviceRowFromSearchMatch(t_match);
}

QString Dashboard::iconForNodeClass(const QString &t_nodeClass)
{
    return DeviceRowBuilder::iconForNodeClass(t_nodeClass);
}

void Dashboard::dropEndpoints()
{
    if (systemApi) {
        // Disconnecting first means replies the old endpoint still delivers before deletion no
        // longer reach this object's slots.
        systemApi->disconnect(this);
        systemApi->deleteWhenIdle();
        // Clearing the pointer makes onLoginCompleted skip a second deleteWhenIdle, and makes the
        // controller's systemApi getter return null.
        systemApi = nullptr;
    }
    updatePath->setEndpoint(nullptr);
    managementOptions->dropDevicesApi(this);
}

bool Dashboard::searchesLocally() const
{
    // Example: a technician whose first profile is still outstanding searches locally until
    // onUserTypeKnown clears awaitingUserType.
    return isEndUser || awaitingUserType;
}

void Dashboard::requestDevicesByOrg()
{
    deviceLoader->requestDevicesByOrg();
}

void Dashboard::onDevicesDetailedReceived(QList<Orvex::OXDevice *> *output, qlonglong orgId)
{
    // sender() lets the loader ignore replies from endpoint objects it no longer owns.
    deviceLoader->onDevicesReceived(sender(), output, orgId);
}

void Dashboard::onDevicesDetailedReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                                       QNetworkReply::NetworkError error_type, QString &error_str,
                                                       qlonglong orgId)
{
    deviceLoader->onDevicesFailed(sender(), worker, error_type, error_str, orgId);
}

void Dashboard::makeSearch(QString query)
{
    // The text is stored without searchStringChanged. onLoginCompleted and onUserTypeKnown later
    // search again with it.
    searchString = query;
    deviceLoader->search(query);
}

void Dashboard::onSearchDevicesReceived(Orvex::OXDeviceSearchResults *summary)
{
    deviceLoader->onSearchReceived(sender(), summary);
}

void Dashboard::onSearchDevicesReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                                     QNetworkReply::NetworkError error_type, QString &error_str)
{
    deviceLoader->onSearchFailed(sender(), worker, error_type, error_str);
}

void Dashboard::onAccountDataInvalidated()
{
    // Nothing loaded for the account that has ended may reach the next one: no cached
    // list, no reply still in flight, no selection, search or user type.
    dropEndpoints();
    deviceLoader->dropCachedLists();
    deviceLoader->endRequests();
    setErrorMessage(QString());
    setIsSignInButtonVisible(false);
    awaitingUserType = false;
    userTypeKnown = false;
    setSelectedOrgIndex(0);
    setSelectedOrgId(0);
    setSearchString(QString());
    setSearchResultCount(0);
    OXUserSession::instance()->userType = QString();
    setIsEndUser(false);
    selectedDeviceId = 0;
    selectedDeviceIndex = 0;
    managementOptions->forgetOptionsRequest();
    organizationList.clearAccount();
    // The empty list is shown last, after the selection and search have been reset.
    deviceLoader->showNoDevices();
}

void Dashboard::reload()
{
    // Both the devices and the organizations are asked for again. Organizations that arrive later
    // can still change the selection through onOrganizationsLoaded.
    requestDevicesByOrg();
    organizationList.reload();
}

// Management options and device actions.

void Dashboard::requestDeviceManagementOptions()
{
    // The options asked for belong to the device last set with setSelectedDeviceId.
    managementOptions->request(selectedDeviceId);
}

void Dashboard::onDeviceManagementOptionsReceived(const QList<QString *> *summary, int nodeId)
{
    if (nodeId != selectedDeviceId)
        return; // the user has moved on
    // apply receives the shown filter and the row index, and the QML is told only when apply
    // reports a change.
    if (managementOptions->apply(summary, nodeId, filterList, selectedDeviceIndex))
        Q_EMIT managementActionsUpdated();
}

void Dashboard::onDeviceManagementOptionsReceivedWithEFull(Orvex::OXHttpRequestWorker *worker,
                                                           QNetworkReply::NetworkError error_type, QString &error_str,
                                                           int nodeId)
{
    qWarning() << "Error getting device" << nodeId << "management options:" << error_str;
    // The failed request is forgotten before the error is checked, so the same device can be asked
    // for again.
    managementOptions->onRequestFailed(nodeId);
    const QString body = worker ? QString::fromUtf8(worker->response.constData()) : QString();
    // Anything else is only logged: the row keeps the options it came with.
    if (ApiErrorResponseHandler::instance()->isAuthenticationError(error_type, body))
        onAuthenticationRequiredError(TokenRecovery::authorizationOf(sender()));
}

void Dashboard::openRemoteDesktop(int t_nodeId)
{
    qDebug() << "Open Remote Desktop for node id =" << t_nodeId;
    // The node id goes to the main scene unchanged.
    Q_EMIT showRDP(t_nodeId);
}

QString Dashboard::appEnvUrl()
{
    // This is the same base URL that openOrvexDashboard opens.
    return OXUserSession::instance()->baseUrl();
}
