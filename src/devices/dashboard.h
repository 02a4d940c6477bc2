#pragma once

#include "cacheddevice.h"
#include "devicerowitem.h"
#include "organizationlist.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

namespace Orvex {
class OXAppVersionComponent;
class OXDevice;
class OXDeviceSearchMatch;
class OXDeviceSearchResults;
class OXHttpRequestWorker;
class OXSystemApi;
class OXUser;
} // namespace Orvex

class DeviceFilterModel;
class DeviceLoader;
class ManagementOptions;
class SignOutChain;
class UpdatePath;

// The main-window controller.
// The application object holds the one instance; it follows the user session, loads the
// organizations' devices and searches them, offers a device's actions, runs the update path
// and the sign-out, and tells the main scene which window to show.
class Dashboard : public QObject
{
    Q_OBJECT
    // The members keep their own names; QML reads them directly and writes through the
    // setters, which the controller's own code uses too.
    Q_PROPERTY(DeviceFilterModel *filterList MEMBER filterList WRITE setFilterList NOTIFY filterListChanged)
    Q_PROPERTY(bool isSmallMode MEMBER isSmallMode WRITE setIsSmallMode NOTIFY isSmallModeChanged)
    Q_PROPERTY(bool isEndUser MEMBER isEndUser WRITE setIsEndUser NOTIFY isEndUserChanged)
    Q_PROPERTY(bool isLoading MEMBER isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSigningOut MEMBER isSigningOut WRITE setIsSigningOut NOTIFY isSigningOutChanged)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isSignInButtonVisible MEMBER isSignInButtonVisible WRITE setIsSignInButtonVisible NOTIFY
                   isSignInButtonVisibleChanged)
    Q_PROPERTY(int windowWidth MEMBER windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(int windowHeight MEMBER windowHeight WRITE setWindowHeight NOTIFY windowHeightChanged)
    Q_PROPERTY(int selectedOrgIndex MEMBER selectedOrgIndex WRITE setSelectedOrgIndex NOTIFY selectedOrgIndexChanged)
    Q_PROPERTY(int selectedOrgId MEMBER selectedOrgId WRITE setSelectedOrgId NOTIFY selectedOrgIdChanged)
    Q_PROPERTY(QString newAppVersion MEMBER newAppVersion WRITE setNewAppVersion NOTIFY newAppVersionChanged)
    Q_PROPERTY(QString searchString MEMBER searchString WRITE setSearchString NOTIFY searchStringChanged)
    Q_PROPERTY(
        int searchResultCount MEMBER searchResultCount WRITE setSearchResultCount NOTIFY searchResultCountChanged)

public:
    Dashboard();
    ~Dashboard() override;

    void setFilterList(DeviceFilterModel *t_filterList);
    void setIsSmallMode(bool t_isSmallMode);
    void setIsEndUser(bool t_isEndUser);
    void setIsLoading(bool t_isLoading);
    void setIsSigningOut(bool t_isSigningOut);
    void setErrorMessage(const QString &t_errorMessage);
    void setIsSignInButtonVisible(bool t_isSignInButtonVisible);
    void setWindowWidth(int t_windowWidth);
    void setWindowHeight(int t_windowHeight);
    void setSelectedOrgIndex(int t_selectedOrgIndex);
    void setSelectedOrgId(int t_selectedOrgId);
    void setNewAppVersion(const QString &t_newAppVersion);
    void setSearchString(const QString &t_searchString);
    void setSearchResultCount(int t_searchResultCount);

    // Runs the callback once after the delay, bound to the controller. The controller's
    // timers (search pause, busy indicator delay, update check at start) all go through
    // it, so that tests can run them by hand.
    using Scheduler = std::function<void(int t_delayMs, std::function<void()> t_callback)>;
    // An empty function restores Qt's single-shot timers.
    void setScheduler(Scheduler t_scheduler);

    // The rows of the device list and a node class's icon (DeviceRowBuilder builds them).
    static DeviceRowItem deviceRowFromDevice(const Orvex::OXDevice &t_device);
    static DeviceRowItem deviceRowFromSearchMatch(const Orvex::OXDeviceSearchMatch &t_match);
    static QString iconForNodeClass(const QString &t_nodeClass);

    // Published to QML as "organizationList".
    OrganizationList organizationList;

Q_SIGNALS:
    void closeAll();
    void showLogin();
    void showMainWindow();
    void showAbout();
    void aboutClosed();
    void showRDP(int nodeId);
    void filterListChanged();
    void isSmallModeChanged(bool isSmallChanged);
    void isEndUserChanged(bool isEndUserChanged);
    void isLoadingChanged(bool isLoading);
    void isSigningOutChanged(bool isSigningOut);
    void errorMessageChanged(QString errorMessage);
    void isSignInButtonVisibleChanged(bool isSignInButtonVisible);
    void searchStringChanged(QString searchString);
    void searchResultCountChanged(int searchResultCount);
    void windowWidthChanged();
    void windowHeightChanged();
    void selectedOrgIndexChanged(int selectedOrgIndex);
    void selectedOrgIdChanged(int selectedOrgId);
    void newAppVersionChanged();
    void downloadingNewAppVersion();
    void downloadingNewAppVersionCompleted();
    void showCheckUpdatesSpinner();
    void checkUpdatesCompleted(bool hasUpdates);
    void forceCheckUpdatesSpinnerClose();
    void downloadProgress(int percent);
    void managementActionsUpdated();

public Q_SLOTS:
    void onDevicesDetailedReceived(QList<Orvex::OXDevice *> *output, qlonglong orgId);
    void onDevicesDetailedReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                                QNetworkReply::NetworkError error_type, QString &error_str,
                                                qlonglong orgId);
    void onAppLatestVersionReceived(const QMap<QString *, Orvex::OXAppVersionComponent *> *summary);
    void onAppLatestVersionReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                                 QNetworkReply::NetworkError error_type, QString &error_str);
    void onDeviceManagementOptionsReceived(const QList<QString *> *summary, int nodeId);
    void onDeviceManagementOptionsReceivedWithEFull(Orvex::OXHttpRequestWorker *worker,
                                                    QNetworkReply::NetworkError error_type, QString &error_str,
                                                    int nodeId);
    void onUserProfileReceived(Orvex::OXUser *output);
    void onUserProfileReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                            QString &error_str);
    void onSearchDevicesReceived(Orvex::OXDeviceSearchResults *summary);
    void onSearchDevicesReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);
    void onRevokeTokenReceived();
    void onRevokeTokenReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                            QString &error_str);
    void start();
    void onLoginCompleted();
    void signOut();
    void requestDevicesByOrg();
    void checkForUpdates();
    void downloadUpdate();
    void checkForUpdatesSpinnerClosed();
    void openOrvexDashboard();
    void aboutOrvexDesktop();
    QString appEnvUrl();
    void makeSearch(QString query);
    void showWarning(QString t_title, QString t_message);
    void openRemoteDesktop(int t_nodeId);
    void requestDeviceManagementOptions();
    void setSelectedDeviceId(int t_id);
    void setSelectedDeviceIndex(int t_id);
    void reload();

private:
    // The session could not sign in or refresh: the device area shows the text with a
    // "Sign In" button.
    void onAuthorizationFailed(const QString &t_error);
    // The common path of failed device, search and update-check requests; t_showInLabel puts
    // the text into the device area's error label too.
    void handleErrorMessage(QNetworkReply::NetworkError t_error, const QString &t_errorText, const QString &t_body,
                            bool t_showInLabel);
    // An authentication failure of a request sent with t_failedAuthorization (empty when
    // not known): refresh, wait for a refresh already running, or sign out.
    void onAuthenticationRequiredError(const QString &t_failedAuthorization = QString());
    void updateAppMode();
    // The profile has answered or failed: the user's type is known from now on.
    void onUserTypeKnown();

    // Device loading and search.
    // The access token has been cleared: nothing of the account that has ended stays.
    void onAccountDataInvalidated();
    // The organizations have arrived again: the layout and the selection follow them.
    void onOrganizationsLoaded();
    void schedule(int t_delayMs, std::function<void()> t_callback);
    // Stops listening to the endpoint objects of the session that has ended.
    void dropEndpoints();
    // An end user's search, and any search before the profile has told the user's type,
    // filters the shown list instead of asking the service.
    bool searchesLocally() const;

    Scheduler scheduler;
    // A profile request of an account whose user type is not known yet is outstanding.
    bool awaitingUserType = false;
    // A profile of the signed-in account has been answered (or has failed).
    bool userTypeKnown = false;

    // Members in the order the controller's state is described; QML reads the properties.
    Orvex::OXSystemApi *systemApi = nullptr;
    // The filter of the shown list (deviceLoader keeps the pair).
    DeviceFilterModel *filterList = nullptr;
    bool isSmallMode = true;
    bool isEndUser = false;
    bool isLoading = false;
    bool isSigningOut = false;
    QString errorMessage;
    bool isSignInButtonVisible = false;
    int windowWidth = 0;
    int windowHeight = 0;
    QString newAppVersion;
    int selectedOrgIndex = 0;
    int selectedOrgId = 0;
    int selectedDeviceId = 0;
    int selectedDeviceIndex = 0;
    bool checkUpdatesAtStartPending = true;
    QString searchString;
    int searchResultCount = 0;

    // The check, download and verification of an update; reached through the update slots.
    UpdatePath *updatePath = nullptr;
    // The revocations of a sign-out; reached through signOut and the revocation replies.
    SignOutChain *signOutChain = nullptr;
    // The options of the device pointed at; reached through the options slots.
    ManagementOptions *managementOptions = nullptr;
    // The devices and search requests and the shown list; reached through the devices and
    // search slots.
    DeviceLoader *deviceLoader = nullptr;
};
