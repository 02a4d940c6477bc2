/*
 * Tests a process-wide cache that keeps one device list per organization id, with 0 used for
 * "All", and one result list per search text. Search entries are limited to maxSearchTexts and the
 * least recently used one is evicted first; organization lists are not limited. Every test
 * function shares the one instance from CachedDevicesManager::instance(), so init clears it before
 * each function and cleanupTestCase clears it at the end. The helpers build devices that differ
 * only in displayName, and results are compared as ordered name lists.
 */
#include "cacheddevicesmanager.h"

#include <QtTest>

namespace {

// Only displayName is set and every other field keeps its default, so lists can be told apart by
// their names alone.
QVector<CachedDevice> devicesNamed(const QStringList &t_names)
{
    QVector<CachedDevice> devices;
    for (const QString &name : t_names) {
        CachedDevice device;
        device.displayName = name;
        devices << device;
    }
    return devices;
}

// Search results are built the same way as organization lists, so the cache stores both kinds as
// the same value type.
QVector<CachedDevice> matchesNamed(const QStringList &t_names)
{
    return devicesNamed(t_names);
}

// Keeps the order of the list, so a comparison such as {"A1", "A2"} checks both the content and
// the order.
QStringList namesOf(const QVector<CachedDevice> &t_devices)
{
    QStringList names;
    for (const CachedDevice &device : t_devices)
        names << device.displayName;
    return names;
}

} // namespace

// The instance pointer is taken once and kept for the whole run, so a state left by one function
// would reach the next without the clear in init.
class TestCachedDevicesManager : public QObject
{
    Q_OBJECT

    CachedDevicesManager *cache = CachedDevicesManager::instance();

private Q_SLOTS:
    void init() { cache->clear(); }
    void cleanupTestCase() { cache->clear(); }

    void oneListPerOrganization()
    {
        // Each call to instance() must return the same object that the member pointer holds.
        QCOMPARE(CachedDevicesManager::instance(), cache);
        // An unknown id is reported as absent, and devices() gives an empty list rather than
        // failing.
        QVERIFY(!cache->hasDevices(5));
        QVERIFY(cache->devices(5).isEmpty());
        cache->putDevices(5, devicesNamed({"A1", "A2"}));
        cache->putDevices(0, devicesNamed({"All-1"}));
        QVERIFY(cache->hasDevices(5));
        QVERIFY(cache->hasDevices(0));
        // Keys are exact ids, so the neighbouring id 6 stays empty.
        QVERIFY(!cache->hasDevices(6));
        QCOMPARE(namesOf(cache->devices(5)), (QStringList{"A1", "A2"}));

        // A newer list replaces the older one.
        cache->putDevices(5, devicesNamed({"B1"}));
        QCOMPARE(namesOf(cache->devices(5)), QStringList{"B1"});
        // Replacing the list of organization 5 leaves the list of organization 0 untouched.
        QCOMPARE(namesOf(cache->devices(0)), QStringList{"All-1"});

        // Dropping one id removes only that entry, and id 0 stays.
        cache->dropDevices(5);
        QVERIFY(!cache->hasDevices(5));
        QVERIFY(cache->hasDevices(0));
    }

    // The same device stored for an organization and for "All", and handed out to a list:
    // what one holder changes never shows in another.
    void storedListsStayApart()
    {
        QVector<CachedDevice> given = devicesNamed({"pc"});
        cache->putDevices(5, given);
        cache->putDevices(0, given);
        // Editing the caller's vector after the put must not reach either stored copy.
        given[0].displayName = QStringLiteral("changed by the giver");
        QVector<CachedDevice> taken = cache->devices(5);
        // Editing a returned list must not change the list the cache holds.
        taken[0].displayName = QStringLiteral("changed by the taker");
        QCOMPARE(namesOf(cache->devices(5)), QStringList{"pc"});
        QCOMPARE(namesOf(cache->devices(0)), QStringList{"pc"});
        QVector<CachedDevice> found = cache->search(QStringLiteral("pc"));
        // Storing organization lists creates no search entry, because searches are kept apart from
        // organization lists.
        QVERIFY(found.isEmpty());
        cache->putSearch(QStringLiteral("pc"), cache->devices(0));
        found = cache->search(QStringLiteral("pc"));
        // Editing a search result must not reach the stored search or the list for "All" that it
        // was filled from.
        found[0].displayName = QStringLiteral("changed by the searcher");
        QCOMPARE(namesOf(cache->search(QStringLiteral("pc"))), QStringList{"pc"});
        QCOMPARE(namesOf(cache->devices(0)), QStringList{"pc"});
    }

    void searchTextsAreExactKeys()
    {
        cache->putSearch(QStringLiteral("abc"), matchesNamed({"M1", "M2"}));
        QVERIFY(cache->hasSearch(QStringLiteral("abc")));
        // Keys are compared case-sensitively and as whole texts, so "ABC" and the prefix "ab" both
        // miss.
        QVERIFY(!cache->hasSearch(QStringLiteral("ABC")));
        QVERIFY(!cache->hasSearch(QStringLiteral("ab")));
        QCOMPARE(namesOf(cache->search(QStringLiteral("abc"))), (QStringList{"M1", "M2"}));
        QVERIFY(cache->search(QStringLiteral("ABC")).isEmpty());
        // Putting the same text again replaces its list, leaving only M3.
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
        // One clear removes the organization lists and the search entries alike.
        cache->clear();
        QVERIFY(!cache->hasDevices(0));
        QVERIFY(!cache->hasDevices(7));
        QVERIFY(!cache->hasSearch(QStringLiteral("x")));
    }

    void searchTextsAreBoundedLeastRecentlyUsedFirst()
    {
        // With a bound of 4, texts 0 to 3 fill the search part exactly.
        const int bound = CachedDevicesManager::maxSearchTexts;
        for (int i = 0; i < bound; ++i)
            cache->putSearch(QStringLiteral("text %1").arg(i), matchesNamed({QStringLiteral("M%1").arg(i)}));
        // Adding more organizations than the bound must not evict any search text, because only
        // search texts count against it.
        for (int org = 1; org <= bound + 5; ++org)
            cache->putDevices(org, devicesNamed({QStringLiteral("D%1").arg(org)}));
        // Shown again: text 0 is now the most recently used.
        QCOMPARE(namesOf(cache->search(QStringLiteral("text 0"))), QStringList{"M0"});

        // With a bound of 4, reading text 0 makes the order 1, 2, 3, 0, so adding "one more"
        // evicts text 1.
        cache->putSearch(QStringLiteral("one more"), matchesNamed({"N"}));
        QVERIFY(!cache->hasSearch(QStringLiteral("text 1")));
        QVERIFY(cache->hasSearch(QStringLiteral("text 0")));
        QVERIFY(cache->hasSearch(QStringLiteral("text 2")));
        QVERIFY(cache->hasSearch(QStringLiteral("one more")));

        // A repeated text takes no second place.
        cache->putSearch(QStringLiteral("one more"), matchesNamed({"N2"}));
        QVERIFY(cache->hasSearch(QStringLiteral("text 2")));
        // Continuing the example, the order is 2, 3, 0, "one more", so "last" evicts text 2 and
        // text 3 stays.
        cache->putSearch(QStringLiteral("last"), matchesNamed({"L"}));
        QVERIFY(!cache->hasSearch(QStringLiteral("text 2")));
        QVERIFY(cache->hasSearch(QStringLiteral("text 3")));
        // Organization lists are never evicted.
        for (int org = 1; org <= bound + 5; ++org)
            QVERIFY(cache->hasDevices(org));
    }
};

// Builds a main that runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCachedDevicesManager)
#include "tst_cacheddevicesmanager.moc"
