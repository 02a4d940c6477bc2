/*
 * Checks the tray that OXRootApplication builds when a fake platform probe reports a system that
 * is neither Windows nor macOS. The fake probe is installed before initTray, so the tray is built
 * from its answers. The shown icon is compared pixel by pixel with a resource image. Each
 * activation reason is then emitted by hand, and only a left click may log the click, open the
 * program and ask the dashboard for the sign-in window.
 */
#include "fakeplatformprobe.h"
#include "logcapture.h"
#include "oxplatformdetails.h"
#include "oxrootapplication.h"
#include "rootapplicationtest.h"

#include <QSignalSpy>
#include <QtTest>

// The tray as it is built on a Linux desktop (the platform's answers are played): a left
// click on the icon opens the program, as on Windows.
class TestOXRootApplicationOnLinux : public RootApplicationTest
{
    Q_OBJECT
public:
    explicit TestOXRootApplicationOnLinux(OXRootApplication &t_app)
        : RootApplicationTest(t_app)
    {}

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        // Only the operating system is set. The theme value is left as the fake probe's own.
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->os = PlatformProbe::OperatingSystem::Other;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        app.initTray();
        QVERIFY(app.trayIcon());
        QVERIFY(app.trayMenu());
    }

    void cleanupTestCase() { OXPlatformDetails::instance()->setProbe(nullptr); }

    void showsTheIconOfALightTheme()
    {
        const QSize size(22, 22);
        const QIcon shown = app.trayIcon()->icon();
        QVERIFY(!shown.isMask());
        // Images are compared at one fixed size, so the drawn pixels are checked rather than the
        // QIcon objects. The expected picture is the dark icon, which is the one shown on a light
        // theme.
        QCOMPARE(shown.pixmap(size).toImage(), QIcon(":/images/windows_dark_tray_icon.png").pixmap(size).toImage());
    }

    void leftClickOpensTheApp_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("opens");
        // Of the four reasons, only Trigger counts as the left click that opens the program.
        QTest::newRow("left click") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << false;
    }

    void leftClickOpensTheApp()
    {
        QFETCH(int, reason);
        QFETCH(bool, opens);
        // The spy must exist before the signal is emitted, or it would record nothing.
        QSignalSpy login(&app.dashboard, &Dashboard::showLogin);
        // Clearing the log limits the counts to what this row's emission logs.
        LogCapture::clear();
        Q_EMIT app.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(LogCapture::count("Tray Icon clicked"), opens ? 1 : 0);
        QCOMPARE(LogCapture::count("Open App"), opens ? 1 : 0);
        // Signed out: opening the program shows the sign-in window.
        QCOMPARE(login.count(), opens ? 1 : 0);
    }
};

int main(int argc, char **argv)
{
    return rootApplicationTestMain<TestOXRootApplicationOnLinux>(argc, argv, true);
}

#include "tst_oxrootapplication_linux.moc"
