/*
 * Checks the answers of OXPlatformDetails, first for the system the tests run on, then with a
 * FakePlatformProbe handed to setProbe, so Windows, macOS, other systems and theme values can be
 * chosen per row. cleanup passes a nullptr to setProbe after every case, so a fake from one case
 * is not left installed for the next.
 */
#include "fakeplatformprobe.h"
#include "oxplatformdetails.h"

#include <QSysInfo>
#include <QtTest>

class TestOXPlatformDetails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { OXPlatformDetails::instance()->setProbe(nullptr); }

    void answersForThisPlatform()
    {
        OXPlatformDetails *details = OXPlatformDetails::instance();
        QVERIFY(!details->isWindows());
        QVERIFY(!details->isMac());
        // WordSize is the pointer width of this build in bits, e.g. 64 on a 64-bit build.
        QCOMPARE(details->architecture(), QSysInfo::WordSize);
        // No theme value outside Windows: light.
        QVERIFY(details->isSystemLightTheme());
    }

    // Only a numeric zero, signed or unsigned, means dark; any other number, text, or a missing
    // value reads as light.
    void theme_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("light");
        QTest::newRow("0 is dark") << QVariant(0) << false;
        QTest::newRow("1 is light") << QVariant(1) << true;
        QTest::newRow("other number is light") << QVariant(7) << true;
        QTest::newRow("unsigned 0 is dark") << QVariant(0u) << false;
        QTest::newRow("text is light") << QVariant("dark") << true;
        QTest::newRow("missing is light") << QVariant() << true;
    }

    void theme()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, light);
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->lightTheme = value;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        QCOMPARE(OXPlatformDetails::instance()->isSystemLightTheme(), light);
    }

    void chosenAnswers_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("mac");
        // The build's default update product codes: none outside Windows and macOS.
        QTest::addColumn<QString>("productCode");
        QTest::newRow("windows") << int(PlatformProbe::OperatingSystem::Windows) << true << false
                                 << "ORVEX_DESKTOP_WINDOWS";
        QTest::newRow("mac") << int(PlatformProbe::OperatingSystem::Mac) << false << true << "ORVEX_DESKTOP_MAC";
        QTest::newRow("other") << int(PlatformProbe::OperatingSystem::Other) << false << false << "";
    }

    void chosenAnswers()
    {
        QFETCH(int, os);
        QFETCH(bool, windows);
        QFETCH(bool, mac);
        QFETCH(QString, productCode);
        auto probe = std::make_unique<FakePlatformProbe>();
        probe->os = PlatformProbe::OperatingSystem(os);
        // 32 is set on purpose, so the comparison below shows that architecture comes from the
        // probe and not from the host.
        probe->bits = 32;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        QCOMPARE(OXPlatformDetails::instance()->isWindows(), windows);
        QCOMPARE(OXPlatformDetails::instance()->isMac(), mac);
        QCOMPARE(OXPlatformDetails::instance()->architecture(), 32);
        QCOMPARE(OXPlatformDetails::instance()->updateProductCode(), productCode);
        // An update check is offered exactly when a product code exists; the "other" row, with an
        // empty code, expects false.
        QCOMPARE(OXPlatformDetails::instance()->hasUpdateCheck(), !productCode.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOXPlatformDetails)
#include "tst_oxplatformdetails.moc"
