#pragma once

#include <QStringList>
#include <QUrl>

#include <memory>

class QQmlApplicationEngine;
class Login;
class OXRootApplication;
class QTranslator;
class Dashboard;
class RdpWindow;

// The steps of the program's start-up that the entry point and the end-to-end tests share,
// so that a test runs the very registrations and publications of the real program.
namespace Startup {

// The value printed for a build-information switch ("-app-version", ...), or a null
// string when the first argument is none of them.
QString buildSwitchValue(const QStringList &arguments);

// Start banner logged once the message handler is installed.
QString startBanner();

// Logs the "Device" and "App version" lines.
void logDeviceInfo();

// What follows the construction of the application object, up to the QML engine: the
// application version, the device lines, the en_US catalogue installed through the given
// translator (which must outlive the application's use of it), the windows that stay in
// the tray when closed, and the window icon (on every system but macOS).
void prepareApplication(OXRootApplication &app, QTranslator &translator);

// Registers the sign-in scenes' types, Login and EnvironmentModel, in
// com.orvexhub.orvexdesktop 1.0; the scene tests need no more of the module.
void registerSignInTypes();

// Registers the device list's types (DeviceFilterModel, DeviceListModel) and the
// CredentialListModel of the Remote Desktop dialog.
void registerDeviceTypes();

// Registers OrganizationList (uncreatable) and OrganizationListModel.
void registerOrganizationTypes();

// A session the launcher ends shows the sign-in window, whether or not a dialog of the
// launcher is open; this is the one path by which it reaches the controller.
void connectLauncher(RdpWindow &rdpWindow, Dashboard &dashboard);

// Publishes the application objects as context properties, registers the QML types of
// com.orvexhub.orvexdesktop 1.0 and builds the tray, in the order the scenes rely on.
void publishAndRegister(QQmlApplicationEngine &engine, Login &login, std::unique_ptr<RdpWindow> &rdpWindow,
                        OXRootApplication &app);

// The main scene; ORVEXDESKTOP_MAIN_QML replaces it so that tests can make it fail to load.
QUrl mainSceneUrl();

// Connects the queued main-scene handler and loads the scene.
void loadMainScene(QQmlApplicationEngine &engine, OXRootApplication &app, const QUrl &url);

} // namespace Startup
