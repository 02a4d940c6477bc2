#pragma once

#include "organizationlist.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>

namespace Orvex {
class OXHttpRequestWorker;
class OXSystemApi;
class OXUser;
} // namespace Orvex

// The controller behind the main window. The application object holds the one instance;
// it follows the user session and tells the main scene which window to show.
class Dashboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSigningOut READ getIsSigningOut WRITE setIsSigningOut NOTIFY isSigningOutChanged)
    Q_PROPERTY(QString errorMessage READ getErrorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isSignInButtonVisible READ getIsSignInButtonVisible WRITE setIsSignInButtonVisible NOTIFY
                   isSignInButtonVisibleChanged)
    Q_PROPERTY(int windowWidth READ getWindowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(int windowHeight READ getWindowHeight WRITE setWindowHeight NOTIFY windowHeightChanged)

public:
    Dashboard();
    ~Dashboard() override;

    bool getIsSigningOut() const { return isSigningOut; }
    QString getErrorMessage() const { return errorMessage; }
    bool getIsSignInButtonVisible() const { return isSignInButtonVisible; }
    int getWindowWidth() const { return windowWidth; }
    int getWindowHeight() const { return windowHeight; }

    void setIsSigningOut(bool t_isSigningOut);
    void setErrorMessage(const QString &t_errorMessage);
    void setIsSignInButtonVisible(bool t_isSignInButtonVisible);
    void setWindowWidth(int t_windowWidth);
    void setWindowHeight(int t_windowHeight);

    // Published to QML as "organizationList".
    OrganizationList organizationList;

Q_SIGNALS:
    void closeAll();
    void showLogin();
    void showMainWindow();
    void showAbout();
    void aboutClosed();
    void isSigningOutChanged(bool isSigningOut);
    void errorMessageChanged(QString errorMessage);
    void isSignInButtonVisibleChanged(bool isSignInButtonVisible);
    void windowWidthChanged();
    void windowHeightChanged();
    void showCheckUpdatesSpinner();

public Q_SLOTS:
    void onUserProfileReceived(Orvex::OXUser *output);
    void onUserProfileReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                            QString &error_str);
    void onRevokeTokenReceived();
    void onRevokeTokenReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                            QString &error_str);
    void start();
    void onLoginCompleted();
    void signOut();
    void checkForUpdates();
    void checkForUpdatesSpinnerClosed();
    void openOrvexDashboard();
    void aboutOrvexDesktop();

private:
    // The session could not sign in or refresh: the device area shows the text with a
    // "Sign In" button.
    void onAuthorizationFailed(const QString &t_error);
    // Stores a changed size and writes it to the settings; false when it was unchanged.
    bool storeWindowSize(int &t_size, int t_value, const QString &t_key);
    // One revocation request of the sign-out chain; its reply continues the chain.
    void revoke(const QString &t_tokenTypeHint, const QString &t_token);
    // The end of every sign-out: no token is left and the sign-in window shows.
    void finishSignOut();

    Orvex::OXSystemApi *systemApi = nullptr;
    bool isSigningOut = false;
    QString errorMessage;
    bool isSignInButtonVisible = false;
    int windowWidth = 0;
    int windowHeight = 0;
    bool updateCheckInProgress = false;
};
