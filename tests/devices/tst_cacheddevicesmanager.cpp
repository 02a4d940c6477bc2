#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "cacheddevicesmanager.h"

#include <QtTest>

namespace {

QList<Orvex::OXDevice *> devicesNamed(const QStringList &t_names)
{
    QList<Orvex::OXDevice *> devices;
    for (const QString &name : t_names)
        devices << new Orvex::OXDevice(QStringLiteral(R"({"displayName": "%1"})").arg(name));
    return devices;
}

QList<Orvex::OXDeviceSearchMatch *> matchesNamed(const QStringList &t_names)
{
    QList<Orvex::OXDeviceSearchMatch *> matches;
    for (const QString &name : t_names)
        matches << new Orvex::OXDeviceSearchMatch(QStringLiteral(R"({"displayName": "%1"})").arg(name));
    return matches;
}

template <typename Model>
QStringList namesOf(const QList<Model *> &t_models)
{
    QStringList names;
    for (const Model *model : t_models)
        names << *model->displayName;
    return names;
}

} // namespace

// Every list stored here is released by the cache; the sanitizer build reports any that
// is leaked or released twice.
class TestCachedDevicesManager : public QObject
{
    Q_OBJECT

    CachedDevicesManager *cache = CachedDevicesManager::instance();

private Q_SLOTS:
    void init() { cache->clear(); }
    void cleanupTestCase() { cache->clear(); }

    void oneListPerOrganization()
    {
        QCOMPARE(CachedDevicesManager::instance(), cache);
        QVERIFY(!cache->hasDevices(5));
        QVERIFY(cache->devices(5).isEmpty());
        cache->putDevices(5, devicesNamed({"A1", "A2"}));
        cache->putDevices(0, devicesNamed({"All-1"}));
        QVERIFY(cache->hasDevices(5));
        QVERIFY(cache->hasDevices(0));
        QVERIFY(!cache->hasDevices(6));
        QCOMPARE(namesOf(cache->devices(5)), (QStringList{"A1", "A2"}));

        // A newer list replaces the older one, whose devices go.
        const QList<Orvex::OXDevice *> newer = devicesNamed({"B1"});
        cache->putDevices(5, newer);
        QCOMPARE(cache->devices(5), newer);
        QCOMPARE(namesOf(cache->devices(0)), QStringList{"All-1"});

        // The same objects stored again stay alive.
        cache->putDevices(5, newer);
        QCOMPARE(namesOf(cache->devices(5)), QStringList{"B1"});

        cache->dropDevices(5);
        QVERIFY(!cache->hasDevices(5));
        QVERIFY(cache->hasDevices(0));
    }

    void searchTextsAreExactKeys()
    {
        const QList<Orvex::OXDeviceSearchMatch *> stored = matchesNamed({"M1", "M2"});
        cache->putSearch(QStringLiteral("abc"), stored);
        QVERIFY(cache->hasSearch(QStringLiteral("abc")));
        QVERIFY(!cache->hasSearch(QStringLiteral("ABC")));
        QVERIFY(!cache->hasSearch(QStringLiteral("ab")));
        // Not copied again: the very objects come back.
        QCOMPARE(cache->search(QStringLiteral("abc")), stored);
        QVERIFY(cache->search(QStringLiteral("ABC")).isEmpty());
        cache->putSearch(QStringLiteral("abc"), matchesNamed({"M3"}));
        QCOMPARE(namesOf(cache->search(QStringLiteral("abc"))), QStringList{"M3"});
        cache->dropSearch(QStringLiteral("abc"));
        QVERIFY(!cache->hasSearch(QStringLiteral("abc")));
    }

    void clearEmptiesBoth()
    {
        cache->putDevices(0, devicesNamed({"D"}));
        cache->putDevices(7, devicesNamed({"E"}));
        cache->putSearch(QStringLiteral("x"), matchesNamed({"F"}));
        cache->clear();
        QVERIFY(!cache->hasDevices(0));
        QVERIFY(!cache->hasDevices(7));
        QVERIFY(!cache->hasSearch(QStringLiteral("x")));
    }

    void searchTextsAreBoundedLeastRecentlyUsedFirst()
    {
        const int bound = CachedDevicesManager::maxSearchTexts;
        for (int i = 0; i < bound; ++i)
            cache->putSearch(QStringLiteral("text %1").arg(i), matchesNamed({QStringLiteral("M%1").arg(i)}));
        for (int org = 1; org <= bound + 5; ++org)
            cache->putDevices(org, devicesNamed({QStringLiteral("D%1").arg(org)}));
        // Shown again: text 0 is now the most recently used.
        QCOMPARE(namesOf(cache->search(QStringLiteral("text 0"))), QStringList{"M0"});

        cache->putSearch(QStringLiteral("one more"), matchesNamed({"N"}));
        QVERIFY(!cache->hasSearch(QStringLiteral("text 1")));
        QVERIFY(cache->hasSearch(QStringLiteral("text 0")));
        QVERIFY(cache->hasSearch(QStringLiteral("text 2")));
        QVERIFY(cache->hasSearch(QStringLiteral("one more")));

        // A repeated text takes no second place.
        cache->putSearch(QStringLiteral("one more"), matchesNamed({"N2"}));
        QVERIFY(cache->hasSearch(QStringLiteral("text 2")));
        cache->putSearch(QStringLiteral("last"), matchesNamed({"L"}));
        QVERIFY(!cache->hasSearch(QStringLiteral("text 2")));
        QVERIFY(cache->hasSearch(QStringLiteral("text 3")));
        // Organization lists are never evicted.
        for (int org = 1; org <= bound + 5; ++org)
            QVERIFY(cache->hasDevices(org));
    }
};

QTEST_GUILESS_MAIN(TestCachedDevicesManager)
#include "tst_cacheddevicesmanager.moc"
