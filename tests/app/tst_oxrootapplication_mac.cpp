/*
 * Checks the tray built when a fake probe reports macOS with a dark theme. The icon must be the
 * mask image whatever the theme. A left click must neither log a click nor ask the dashboard for
 * the sign-in window, so the menu is left to the system.
 */
#include "fakeplatformprobe.h"
#include "logcapture.h"
#include "oxplatformdetails.h"
#include "oxrootapplication.h"
#include "rootapplicationtest.h"

#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

// The tray as it is built on macOS (the platform's answers are played).
class TestOXRootApplicationOnMac : public RootApplicationTest
{
    Q_OBJECT
public:
    explicit TestOXRootApplicationOnMac(OXRootApplication &t_app)
        : RootApplicationTest(t_app)
    {}

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->os = PlatformProbe::OperatingSystem::Mac;
        // A dark theme is set on purpose, to show that the macOS icon does not change with it.
        probe->lightTheme = 0;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        app.initTray();
        QVERIFY(app.trayIcon());
        QVERIFY(app.trayMenu());
    }

    void cleanupTestCase() { OXPlatformDetails::instance()->setProbe(nullptr); }

    void showsTheMaskIconWhateverTheTheme()
    {
        const QSize size(22, 22);
        const QIcon shown = app.trayIcon()->icon();
        // The shown icon must be flagged as a mask, not only look like the mask picture.
        QVERIFY(shown.isMask());
        QCOMPARE(shown.pixmap(size).toImage(), QIcon(":/images/mac_tray_icon.png").pixmap(size).toImage());
    }

    void leftClickLeavesTheMenuToTheSystem()
    {
        QSignalSpy login(&app.dashboard, &Dashboard::showLogin);
        Q_EMIT app.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(login.count(), 0);
        // The log is not cleared here, so this zero also covers everything logged earlier in this
        // run.
        QCOMPARE(LogCapture::count("Tray Icon clicked"), 0);
    }
};

int main(int argc, char **argv)
{
    return rootApplicationTestMain<TestOXRootApplicationOnMac>(argc, argv, true);
}

#include "tst_oxrootapplication_mac.moc"
