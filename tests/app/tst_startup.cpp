/*
 * Checks the Startup functions used by the entry point. These read a build switch from the
 * argument list, build the start banner, publish the controllers to a QML engine and register the
 * QML types. They also choose the window icon from the probed platform and theme, and load the
 * main scene. PublishedEngine repeats the entry point's setup, and each scene test builds its own.
 * A scene test loads qrc:/main.qml, drives the dashboard's and sign-in controller's signals, and
 * then reads window visibility, objects found by name and logged lines.
 */
#include "dashboard.h"
#include "fakeplatformprobe.h"
#include "logcapture.h"
#include "login.h"
#include "organizationlist.h"
#include "oxplatformdetails.h"
#include "oxusersettings.h"
#include "rdpwindow.h"
#include "rootapplicationtest.h"
#include "startup.h"

#include <QAbstractItemModelTester>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The engine, sign-in controller and launcher of the entry point, published and
// registered by the very function the entry point calls.
struct PublishedEngine
{
    // publishAndRegister logs that the tray is unavailable in this run, so the message is declared
    // expected first. The same call fills rdpWindow.
    explicit PublishedEngine(OXRootApplication &app)
    {
        QTest::ignoreMessage(QtCriticalMsg, "Tray is unavailable");
        Startup::publishAndRegister(engine, login, rdpWindow, app);
    }

    // Members are destroyed in reverse order, so the launcher and then the sign-in controller go
    // before the engine whose context names them.
    QQmlApplicationEngine engine;
    Login login;
    std::unique_ptr<RdpWindow> rdpWindow;
};

// Collects about popups anywhere below root. findChildren searches recursively, so a popup over
// the sign-in window is also found from the main window.
QList<QObject *> popupsOf(QObject *root)
{
    // Matching on both class and object name skips the scene's other popups.
    QList<QObject *> popups;
    for (QObject *object : root->findChildren<QObject *>())
        // The about popups; the main scene holds menus and other popups of its own.
        if (object->inherits("QQuickPopup") && object->objectName() == QLatin1String("aboutPopup"))
            popups << object;
    return popups;
}

} // namespace

class TestStartup : public RootApplicationTest
{
    Q_OBJECT
public:
    explicit TestStartup(OXRootApplication &t_app)
        : RootApplicationTest(t_app)
    {}

private Q_SLOTS:
    void initTestCase() { LogCapture::install(); }

    void buildSwitchValue_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // Only the second argument is read as the switch. Here "-git-hash" is found even though
        // more arguments follow.
        QTest::newRow("version") << QStringList{"app", "-app-version"} << "0.1.237";
        QTest::newRow("hash with more arguments") << QStringList{"app", "-git-hash", "x", "-app-version"} << "7392b1c";
        QTest::newRow("branch") << QStringList{"app", "-git-branch"} << "master";
        QTest::newRow("build time") << QStringList{"app", "-app-buildts"} << "unknown";
        // A known switch in a later position gives a null string.
        QTest::newRow("second argument only") << QStringList{"app", "x", "-git-hash"} << QString();
        // Matching is case-sensitive, so the upper-case form is not recognised.
        QTest::newRow("other letter case") << QStringList{"app", "-GIT-HASH"} << QString();
        QTest::newRow("no arguments") << QStringList{"app"} << QString();
    }

    void buildSwitchValue()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const QString value = Startup::buildSwitchValue(arguments);
        // Checks the null and empty cases separately, because a null string compares equal to an
        // empty one.
        QCOMPARE(value.isNull(), expected.isNull());
        QCOMPARE(value, expected);
    }

    void startBannerIsEightyOneCharacters()
    {
        const QString banner = Startup::startBanner();
        // 81 is the total of 1 newline, 26 dashes, 1 newline, 10 spaces, "START", 10 spaces, 1
        // newline, 26 dashes and 1 newline.
        QCOMPARE(banner.size(), 81);
        QCOMPARE(banner, QString("\n" + QString(26, '-') + "\n" + QString(10, ' ') + "START" + QString(10, ' ') + "\n"
                                 + QString(26, '-') + "\n"));
    }

    void publishesTheApplicationObjects()
    {
        PublishedEngine published(app);
        QQmlContext *context = published.engine.rootContext();
        QCOMPARE(context->contextProperty("loginObject").value<QObject *>(), &published.login);
        QCOMPARE(context->contextProperty("dashboard").value<QObject *>(), &app.dashboard);
        QVERIFY(published.rdpWindow);
        QCOMPARE(context->contextProperty("rdpWindowObject").value<QObject *>(), published.rdpWindow.get());
        QCOMPARE(context->contextProperty("userSettings").value<QObject *>(), OXUserSettings::instance());
        // Both platform flags are expected to be false, the values on a platform that is neither
        // macOS nor Windows.
        QCOMPARE(context->contextProperty("IS_MAC"), QVariant(false));
        QCOMPARE(context->contextProperty("IS_WIN"), QVariant(false));
        // The expected value is whatever the platform details report, not a fixed constant.
        QCOMPARE(context->contextProperty("HAS_UPDATE_CHECK"),
                 QVariant(OXPlatformDetails::instance()->hasUpdateCheck()));
        QCOMPARE(context->contextProperty("organizationList").value<QObject *>(), &app.dashboard.organizationList);
    }

    // The windows carry the light or dark icon wherever the system does not take it from
    // the bundle: on Windows and on the Linux desktops, not on macOS.
    void windowIconFollowsTheTheme_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QVariant>("lightTheme");
        QTest::addColumn<QString>("icon");
        const int windows = int(PlatformProbe::OperatingSystem::Windows);
        // Other is the value that stands for the Linux desktops in these rows.
        const int linux = int(PlatformProbe::OperatingSystem::Other);
        const QString dark = QStringLiteral(":/images/windows_dark_app_icon.png");
        const QString white = QStringLiteral(":/images/windows_white_app_icon.png");
        // On a light theme the dark icon is shown, and on a dark theme the white one.
        QTest::newRow("Windows, light theme") << windows << QVariant(1) << dark;
        QTest::newRow("Windows, dark theme") << windows << QVariant(0) << white;
        // With no theme value reported, the icon is the same as on a light theme.
        QTest::newRow("Linux, no theme value") << linux << QVariant() << dark;
        QTest::newRow("Linux, dark theme") << linux << QVariant(0) << white;
        // An empty name means no window icon is set at all.
        QTest::newRow("macOS") << int(PlatformProbe::OperatingSystem::Mac) << QVariant(0) << QString();
    }

    void windowIconFollowsTheTheme()
    {
        QFETCH(int, os);
        QFETCH(QVariant, lightTheme);
        QFETCH(QString, icon);
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->os = PlatformProbe::OperatingSystem(os);
        probe->lightTheme = lightTheme;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        // The guard removes the fake probe and the icon even when a check returns early.
        const auto restore = qScopeGuard([this] {
            OXPlatformDetails::instance()->setProbe(nullptr);
            app.setWindowIcon(QIcon());
        });
        // Resetting the icon first means an icon left from an earlier row cannot satisfy the macOS
        // row.
        app.setWindowIcon(QIcon());
        QTranslator translator;
        Startup::prepareApplication(app, translator);

        const QSize size(32, 32);
        auto image = [size](const QIcon &t_icon) {
            // Both sides are converted to one format, so equal pixels compare equal.
            return t_icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        if (icon.isEmpty()) {
            QVERIFY(app.windowIcon().isNull());
            return;
        }
        QVERIFY(!app.windowIcon().isNull());
        // If the two resources were identical, the final comparison could not tell the themes
        // apart, so they must differ.
        QVERIFY(image(QIcon(":/images/windows_dark_app_icon.png"))
                != image(QIcon(":/images/windows_white_app_icon.png")));
        QCOMPARE(image(app.windowIcon()), image(QIcon(icon)));
    }

    void launcherAsksTheControllerForTheSignIn()
    {
        PublishedEngine published(app);
        QSignalSpy login(&app.dashboard, &Dashboard::showLogin);
        // publishAndRegister must connect the launcher's showLogin to the dashboard's, or this
        // count stays at zero.
        Q_EMIT published.rdpWindow->showLogin();
        QCOMPARE(login.count(), 1);
    }

    void listModelsAreCreatableFromQml()
    {
        PublishedEngine published(app);
        QQmlComponent component(&published.engine);
        component.setData("import QtQuick 2.0\n"
                          "import com.orvexhub.orvexdesktop 1.0\n"
                          "Item {\n"
                          "    property var deviceFilter: DeviceFilterModel {}\n"
                          "    property var deviceList: DeviceListModel {}\n"
                          "    property var credentials: CredentialListModel {}\n"
                          "    property var organizations: OrganizationListModel {}\n"
                          "}\n",
                          QUrl());
        // The caller owns what create returns, so the unique_ptr deletes it at the end.
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        for (const char *name : {"deviceFilter", "deviceList", "credentials", "organizations"}) {
            auto *model = item->property(name).value<QAbstractItemModel *>();
            QVERIFY2(model, name);
            // The tester checks the model's consistency when it is constructed and reports any
            // failure through QtTest.
            QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        }
    }

    void organizationListIsNotCreatableFromQml()
    {
        PublishedEngine published(app);
        QQmlComponent component(&published.engine);
        component.setData("import QtQuick 2.0\n"
                          "import com.orvexhub.orvexdesktop 1.0\n"
                          "OrganizationList {}\n",
                          QUrl());
        // OrganizationList is registered as a type that cannot be created, so compiling the scene
        // must fail with the registration's message.
        QVERIFY(component.isError());
        QVERIFY2(component.errorString().contains(QStringLiteral("OrganizationList should not be created in QML")),
                 qPrintable(component.errorString()));
    }

    // The main scene shows and hides its two windows as the controller and the sign-in
    // controller ask.
    void mainSceneFollowsTheControllers()
    {
        // Clearing both tokens and the start-minimized setting means the start shows the sign-in
        // window.
        session->accessToken.clear();
        session->refreshTokenValue.clear();
        OXUserSettings::instance()->setIsOpenMinimizedAtStart(false);
        PublishedEngine published(app);
        LogCapture::clear();
        Startup::loadMainScene(published.engine, app, QUrl(QStringLiteral("qrc:/main.qml")));
        // Zero right after loading, because the handler is queued. QTRY then runs the event loop
        // until the line is logged once.
        QCOMPARE(LogCapture::count(QStringLiteral("QML is loaded")), 0); // the handler is queued
        QTRY_COMPARE(LogCapture::count(QStringLiteral("QML is loaded")), 1);
        QCOMPARE(published.engine.rootObjects().size(), 1);
        auto *mainWindow = qobject_cast<QQuickWindow *>(published.engine.rootObjects().first());
        QVERIFY(mainWindow);
        const QList<QQuickWindow *> children = mainWindow->findChildren<QQuickWindow *>();
        // The sign-in window is the main window's only child window.
        QCOMPARE(children.size(), 1);
        QQuickWindow *loginWindow = children.first();

        // Signed out: the start shows the sign-in window alone.
        QTRY_VERIFY(loginWindow->isVisible());
        QVERIFY(!mainWindow->isVisible());

        Q_EMIT app.dashboard.showMainWindow();
        QVERIFY(mainWindow->isVisible());
        Q_EMIT app.dashboard.closeAll();
        QVERIFY(!mainWindow->isVisible());
        QVERIFY(!loginWindow->isVisible());

        Q_EMIT app.dashboard.showMainWindow();
        // When showMainWindow is followed by showLogin, the sign-in window is left showing and the
        // main window hidden. onShowLogin has now been logged twice: once at the start and once
        // here.
        Q_EMIT app.dashboard.showLogin();
        QVERIFY(loginWindow->isVisible());
        QVERIFY(!mainWindow->isVisible());
        QCOMPARE(LogCapture::count(QStringLiteral("onShowLogin")), 2);

        Q_EMIT published.login.signInCompleted();
        QVERIFY(!loginWindow->isVisible());
        QVERIFY(mainWindow->isVisible());
        // The count equals the two showMainWindow emissions above and stays there after sign-in
        // completes.
        QCOMPARE(LogCapture::count(QStringLiteral("onShowMainWindow")), 2);
    }

    // A start at the sign-in window makes nothing of the main window but the window: its
    // controls and lists come when it is first shown, and then stay; the sign-in window's
    // controls come once it is on the screen.
    void mainWindowControlsComeWhenItIsFirstShown()
    {
        session->accessToken.clear();
        session->refreshTokenValue.clear();
        OXUserSettings::instance()->setIsOpenMinimizedAtStart(false);
        PublishedEngine published(app);
        Startup::loadMainScene(published.engine, app, QUrl(QStringLiteral("qrc:/main.qml")));
        QTRY_COMPARE(published.engine.rootObjects().size(), 1);
        auto *mainWindow = qobject_cast<QQuickWindow *>(published.engine.rootObjects().first());
        QVERIFY(mainWindow);
        QQuickWindow *loginWindow = mainWindow->findChild<QQuickWindow *>(QStringLiteral("loginWindow"));
        QVERIFY(loginWindow);
        QTRY_VERIFY(loginWindow->isVisible());
        // QTRY is used because the sign-in controls appear only once the window is on the screen,
        // after some event processing.
        QTRY_VERIFY(loginWindow->findChild<QQuickItem *>(QStringLiteral("signInButton")));
        QVERIFY(loginWindow->findChild<QQuickItem *>(QStringLiteral("envComboBox")));

        for (const char *name : {"topBar", "organizationListView", "searchField", "deviceListView"})
            QVERIFY2(!mainWindow->findChild<QQuickItem *>(QLatin1String(name)), name);
        // The property stays null until the main window is first shown.
        QVERIFY(mainWindow->property("deviceListView").value<QObject *>() == nullptr);

        Q_EMIT app.dashboard.showMainWindow();
        QVERIFY(mainWindow->isVisible());
        QObject *deviceList = mainWindow->property("deviceListView").value<QObject *>();
        QVERIFY(deviceList);
        for (const char *name : {"topBar", "organizationListView", "searchField", "deviceListView"})
            QVERIFY2(mainWindow->findChild<QQuickItem *>(QLatin1String(name)), name);

        Q_EMIT app.dashboard.showLogin();
        Q_EMIT app.dashboard.showMainWindow();
        // The same object is returned after the window is hidden and shown again, so its contents
        // are not rebuilt.
        QCOMPARE(mainWindow->property("deviceListView").value<QObject *>(), deviceList);
    }

    void aboutPopupOpensOnce()
    {
        PublishedEngine published(app);
        Startup::loadMainScene(published.engine, app, QUrl(QStringLiteral("qrc:/main.qml")));
        QTRY_COMPARE(published.engine.rootObjects().size(), 1);
        auto *mainWindow = qobject_cast<QQuickWindow *>(published.engine.rootObjects().first());
        // value(0) gives null when no child window exists, and the next check reports that.
        QQuickWindow *loginWindow = mainWindow->findChildren<QQuickWindow *>().value(0);
        QVERIFY(loginWindow);
        QTRY_VERIFY(loginWindow->isVisible());

        // Over the sign-in window while that one shows.
        app.dashboard.aboutOrvexDesktop();
        QCOMPARE(popupsOf(loginWindow).size(), 1);
        // The count is taken from the main window, which also finds the popup over its child
        // sign-in window.
        QVERIFY(popupsOf(mainWindow).size() == 1); // the sign-in window is the main scene's child
        QVERIFY(mainWindow->property("isAboutPresented").toBool());
        // A second request while a popup is open adds no second one.
        app.dashboard.aboutOrvexDesktop();
        QCOMPARE(popupsOf(mainWindow).size(), 1);

        // Closing it lets the next request open a new one, over the main window, which is
        // shown for it when hidden.
        QVERIFY(QMetaObject::invokeMethod(popupsOf(mainWindow).first(), "close"));
        // QTRY keeps the event loop running until the closed popup is gone.
        QTRY_COMPARE(popupsOf(mainWindow).size(), 0);
        QVERIFY(!mainWindow->property("isAboutPresented").toBool());
        // closeAll hides both windows, so the next request must show the main window itself.
        Q_EMIT app.dashboard.closeAll();
        app.dashboard.aboutOrvexDesktop();
        QCOMPARE(popupsOf(mainWindow).size(), 1);
        QCOMPARE(popupsOf(loginWindow).size(), 0);
        QVERIFY(mainWindow->isVisible());
    }

    void mainWindowSizeIsTheControllers()
    {
        PublishedEngine published(app);
        Startup::loadMainScene(published.engine, app, QUrl(QStringLiteral("qrc:/main.qml")));
        QTRY_COMPARE(published.engine.rootObjects().size(), 1);
        auto *mainWindow = qobject_cast<QQuickWindow *>(published.engine.rootObjects().first());
        QCOMPARE(mainWindow->width(), app.dashboard.property("windowWidth").toInt());
        QCOMPARE(mainWindow->height(), app.dashboard.property("windowHeight").toInt());
        // The main window's minimum size is 300 by 300.
        QCOMPARE(mainWindow->minimumSize(), QSize(300, 300));

        // Resizing the window writes the new size back to the dashboard and stores the width under
        // the UI settings group.
        mainWindow->setWidth(512);
        mainWindow->setHeight(384);
        QCOMPARE(app.dashboard.property("windowWidth").toInt(), 512);
        QCOMPARE(app.dashboard.property("windowHeight").toInt(), 384);
        QCOMPARE(OXUserSettings::instance()->value(QStringLiteral("UI"), QStringLiteral("windowWidth"), 0).toInt(),
                 512);
    }
};

int main(int argc, char **argv)
{
    return rootApplicationTestMain<TestStartup>(argc, argv, false);
}

#include "tst_startup.moc"
