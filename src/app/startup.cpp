/*
 * Holds the start-up steps in the order the entry point runs them: the build-switch answers and
 * the banner, then the application's version, translation and icon, then the QML engine's context
 * properties, type registrations and tray, and last the main scene. Every QML type goes into one
 * module URI at version 1.0. A scene can reach only the context properties set before it loads, so
 * publishAndRegister must run before loadMainScene.
 */
#include "startup.h"

#include "credentiallistmodel.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "environmentmodel.h"
#include "login.h"
#include "organizationlist.h"
#include "organizationlistmodel.h"
#include "orvexconfig.h"
#include "oxplatformdetails.h"
#include "oxrootapplication.h"
#include "oxusersettings.h"
#include "rdpwindow.h"

#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSysInfo>
#include <QTranslator>
#include <QtQml>

namespace Startup {

namespace {
const char *const moduleUri = "com.orvexhub.orvexdesktop";
}

QString buildSwitchValue(const QStringList &arguments)
{
    // Only the first argument after the program name counts; with none, the result is a null
    // string, as for an unknown switch.
    if (arguments.size() < 2)
        return QString();
    const QString &first = arguments.at(1);
    if (first == QLatin1String("-app-version"))
        return QString::fromLatin1(OrvexConfig::appVersion);
    if (first == QLatin1String("-git-hash"))
        return QString::fromLatin1(OrvexConfig::gitHash);
    if (first == QLatin1String("-git-branch"))
        return QString::fromLatin1(OrvexConfig::gitBranch);
    if (first == QLatin1String("-app-buildts"))
        return QString::fromLatin1(OrvexConfig::buildTimestamp);
    return QString();
}

QString startBanner()
{
    // The banner is a leading newline, the 26-dash rule, a line of 10 spaces, START and 10 spaces
    // (25 characters), and the rule again, each followed by a newline.
    const QString rule(26, QLatin1Char('-'));
    const QString pad(10, QLatin1Char(' '));
    return QLatin1Char('\n') + rule + QLatin1Char('\n') + pad + QLatin1String("START") + pad + QLatin1Char('\n') + rule
           + QLatin1Char('\n');
}

void logDeviceInfo()
{
    qDebug() << "Device" << QSysInfo::prettyProductName() << QSysInfo::productType() << QSysInfo::productVersion()
             << QSysInfo::currentCpuArchitecture() << QSysInfo::buildCpuArchitecture() << QSysInfo::kernelType()
             << QSysInfo::kernelVersion();
    qDebug() << "App version" << QString::fromLatin1(OrvexConfig::appVersion);
}

void prepareApplication(OXRootApplication &app, QTranslator &translator)
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OrvexConfig::appVersion));
    logDeviceInfo();

    qDebug() << "System locale:" << QLocale::system().name();
    // The catalogue is en_US whatever system locale was logged above; a failed load only warns and
    // leaves the source texts.
    if (translator.load(QStringLiteral(":/translations/OrvexDesktop_en_US.qm")))
        app.installTranslator(&translator);
    else
        qWarning() << "Unable to load translation";

    // Closing windows keeps the program running here; initTray later turns quitting on last close
    // back on when there is no tray.
    app.setQuitOnLastWindowClosed(false);
    // macOS takes the icon from the bundle; elsewhere the windows carry it.
    if (!OXPlatformDetails::instance()->isMac()) {
        app.setWindowIcon(QIcon(OXPlatformDetails::instance()->isSystemLightTheme()
                                    ? QStringLiteral(":/images/windows_dark_app_icon.png")
                                    : QStringLiteral(":/images/windows_white_app_icon.png")));
    }
}

void registerSignInTypes()
{
    qmlRegisterType<Login>(moduleUri, 1, 0, "Login");
    qmlRegisterType<EnvironmentModel>(moduleUri, 1, 0, "EnvironmentModel");
}

void registerDeviceTypes()
{
    qmlRegisterType<DeviceFilterModel>(moduleUri, 1, 0, "DeviceFilterModel");
    qmlRegisterType<DeviceListModel>(moduleUri, 1, 0, "DeviceListModel");
    qmlRegisterType<CredentialListModel>(moduleUri, 1, 0, "CredentialListModel");
}

void registerOrganizationTypes()
{
    // QML may name OrganizationList as a type, but creating one there fails with this message; the
    // instance comes from the context property set before.
    qmlRegisterUncreatableType<OrganizationList>(moduleUri, 1, 0, "OrganizationList",
                                                 QStringLiteral("OrganizationList should not be created in QML"));
    qmlRegisterType<OrganizationListModel>(moduleUri, 1, 0, "OrganizationListModel");
}

void connectLauncher(RdpWindow &rdpWindow, Dashboard &dashboard)
{
    QObject::connect(&rdpWindow, &RdpWindow::showLogin, &dashboard, &Dashboard::showLogin);
}

void publishAndRegister(QQmlApplicationEngine &engine, Login &login, std::unique_ptr<RdpWindow> &rdpWindow,
                        OXRootApplication &app)
{
    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("loginObject"), &login);
    registerSignInTypes();
    context->setContextProperty(QStringLiteral("dashboard"), &app.dashboard);
    registerDeviceTypes();
    // The window is built here and owned through the caller's pointer, which must outlive the
    // engine's use of rdpWindowObject.
    rdpWindow = std::make_unique<RdpWindow>();
    connectLauncher(*rdpWindow, app.dashboard);
    context->setContextProperty(QStringLiteral("rdpWindowObject"), rdpWindow.get());
    context->setContextProperty(QStringLiteral("userSettings"), OXUserSettings::instance());
    context->setContextProperty(QStringLiteral("IS_MAC"), OXPlatformDetails::instance()->isMac());
    context->setContextProperty(QStringLiteral("IS_WIN"), OXPlatformDetails::instance()->isWindows());
    // As in the tray: a build without an installer of its own offers no update check.
    context->setContextProperty(QStringLiteral("HAS_UPDATE_CHECK"), OXPlatformDetails::instance()->hasUpdateCheck());
    // initTray reads the session state now to enable its entries; later changes reach them through
    // its queued token handlers.
    app.initTray();
    context->setContextProperty(QStringLiteral("organizationList"), &app.dashboard.organizationList);
    registerOrganizationTypes();
}

QUrl mainSceneUrl()
{
    const QByteArray replacement = qgetenv("ORVEXDESKTOP_MAIN_QML");
    // An unset or empty variable falls back to the bundled resource.
    if (!replacement.isEmpty())
        return QUrl(QString::fromLocal8Bit(replacement));
    return QUrl(QStringLiteral("qrc:/main.qml"));
}

void loadMainScene(QQmlApplicationEngine &engine, OXRootApplication &app, const QUrl &url)
{
    // Queued, so the handler runs from the event loop after load returns, not inside it.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [&app, url](QObject *object, const QUrl &objectUrl) {
            // A null object for this URL means the scene failed to load, and exit(-1) makes the
            // event loop return -1; any other outcome starts the controller.
            if (!object && objectUrl == url) {
                qCritical() << "Main.qml unable to load";
                QCoreApplication::exit(-1);
                return;
            }
            qDebug() << "QML is loaded";
            app.dashboard.start();
        },
        Qt::QueuedConnection);
    engine.load(url);
}

} // namespace Startup
