// The node record, devices and device search results: the departures from the model
// pattern that let a device survive its copy through JSON text, and the capture of extra
// keys into `fields`.

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "OXDeviceSearchResults.h"
#include "OXMaintenance.h"
#include "OXModelFactory.h"
#include "OXNodeReferences.h"
#include "OXNodeWithDetailedReferences.h"

#include "modeltestutil.h"

#include <QtTest>

#include <memory>

using namespace Orvex;
using ModelTest::compact;
using ModelTest::object;

namespace {

// The scalar keys a freshly built node writes, each at zero or false; the text has no braces, so
// the fresh-node check can wrap it and then add the two nested parts.
const char *const allScalarsZero = R"("created":0,"id":0,"lastContact":0,"lastUpdate":0,"locationId":0,)"
                                   R"("offline":false,"organizationId":0,"parentDeviceId":0,"policyId":0,)"
                                   R"("rolePolicyId":0,"nodeRoleId":0)";

// A device as the service sends it, with details outside the known keys.
const char *const deviceJson = R"({
    "id": 101, "parentDeviceId": 5, "organizationId": 7, "locationId": 9, "nodeClass": "WINDOWS_WORKSTATION",
    "nodeRoleId": 3, "rolePolicyId": 4, "policyId": 6, "approvalStatus": "APPROVED", "offline": true,
    "displayName": "Front desk", "systemName": "FRONT-01", "dnsName": "front-01.example", "netbiosName": "FRONT01",
    "created": 1700000000.5, "lastContact": 1700000100, "lastUpdate": 1700000200,
    "userData": {"owner": {"name": "Ann"}, "floor": 2},
    "tags": ["a", "b"],
    "fields": {"serviceField": "kept only without extra keys"},
    "maintenance": {"status": "PENDING", "start": 10, "end": 20},
    "references": {"organization": {"name": "Acme", "id": 7}, "location": {"id": 9},
                   "rolePolicy": null, "policy": [1], "role": {"name": "Workstation"}},
    "managementOptions": ["RDP", "TEAMVIEWER"],
    "ipAddresses": ["10.0.0.5"], "macAddresses": ["00:11:22:33:44:55"], "publicIP": "203.0.113.9",
    "notes": [{"text": "first"}, {"text": "second"}], "deviceType": "PHYSICAL",
    "os": {"name": "Windows 11", "build": 22631},
    "system": {"manufacturer": "Contoso"},
    "lastLoggedInUser": "ACME\\ann"
})";

// Returns the map's keys in ascending order, the form in which the checks compare captured extra
// keys with a literal list.
QStringList sortedKeys(const QMap<QString, OXObject *> &map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// Compact JSON of one captured entry, or the word null; QMap::value returns a null pointer for an
// absent key, so a missing key also reads as null.
QString rawText(const OXObject *holder)
{
    return holder == nullptr ? QStringLiteral("null") : compact(holder->toJsonObject());
}

} // namespace

// Checks the device models against deviceJson and smaller literals: which keys fill members, which
// land in fields, and what is written back.
class TestOXDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A default node must write exactly the zeroed scalars plus empty maintenance and references
    // objects; QCOMPARE on whole objects fails on any extra or missing key.
    void freshNodeWritesScalarsAndParts()
    {
        OXNodeWithDetailedReferences node;
        const QJsonObject written = node.toJsonObject();
        // arg splices the brace-less fragment into "{...}", giving a complete object to which the
        // two nested parts are then added.
        QJsonObject expected = object(QStringLiteral("{%1}").arg(QLatin1String(allScalarsZero)));
        expected.insert(QStringLiteral("maintenance"), QJsonObject());
        expected.insert(QStringLiteral("references"), QJsonObject());
        QCOMPARE(written, expected);
        // Its scalars are written, yet none counts as a value.
        QVERIFY(!node.hasAnyValue());
        QCOMPARE(node.isOffline(), false);
    }

    void nodeKeepsScalarsThroughItsText()
    {
        OXNodeWithDetailedReferences node;
        // loadJson fills an object that already exists, whereas the later OXDevice cases are built
        // straight from text.
        node.loadJson(QString::fromUtf8(deviceJson));
        QCOMPARE(node.id, 101);
        QVERIFY(node.isOffline());
        // The id member holds 101, yet its set flag is still false after loading.
        QVERIFY(!node.idIsSet);
        // Flags stay false, the scalars are written anyway, 64-bit ones as integers.
        const QJsonObject written = node.toJsonObject();
        QCOMPARE(written.value(QStringLiteral("id")), QJsonValue(101));
        QCOMPARE(written.value(QStringLiteral("offline")), QJsonValue(true));
        // deviceJson gives created as 1700000000.5; it is written as the integer 1700000001, the
        // half rounded upward, as the helper checks show for 2.5 becoming 3.
        QCOMPARE(written.value(QStringLiteral("created")), QJsonValue(qint64(1700000001)));
        // lastUpdate had no fraction and comes back unchanged.
        QCOMPARE(written.value(QStringLiteral("lastUpdate")), QJsonValue(qint64(1700000200)));
        // Maintenance is written although its scalars have no flag; only its status remains.
        QCOMPARE(compact(written.value(QStringLiteral("maintenance"))), QStringLiteral(R"({"status":"PENDING"})"));
        // Only the references with a value appear.
        QCOMPARE(compact(written.value(QStringLiteral("references"))),
                 QStringLiteral(R"({"organization":{"name":"Acme"},"role":{"name":"Workstation"}})"));
        // A node record reads no extra keys: the service's fields stay.
        QCOMPARE(sortedKeys(*node.fields), QStringList{QStringLiteral("serviceField")});
        // Unlike the fresh node, the loaded one reports a value.
        QVERIFY(node.hasAnyValue());
    }

    // Each row either omits the nested parts or gives them a JSON kind other than an object; the
    // last row puts the wrong kinds inside references instead.
    void nestedPartsSurviveOddValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("missing") << "{}";
        QTest::newRow("null") << R"({"maintenance": null, "references": null})";
        QTest::newRow("array") << R"({"maintenance": [1], "references": [2]})";
        QTest::newRow("string") << R"({"maintenance": "x", "references": "y"})";
        QTest::newRow("number") << R"({"maintenance": 1, "references": true})";
        QTest::newRow("odd references") << R"({"references": {"organization": 1, "location": "x", "role": null}})";
    }

    // Whatever the row, the members keep objects of their own classes and nothing in them counts
    // as a value, so maintenance still writes as an empty object.
    void nestedPartsSurviveOddValues()
    {
        QFETCH(QString, json);
        OXNodeWithDetailedReferences node;
        node.loadJson(json);
        // Members of a known class always hold an object of that class.
        QVERIFY(dynamic_cast<OXMaintenance *>(node.maintenance) != nullptr);
        QVERIFY(dynamic_cast<OXNodeReferences *>(node.references) != nullptr);
        // A reference given a number, a string or null, or not given at all, is still a non-null
        // object.
        QVERIFY(node.references->organization != nullptr && node.references->location != nullptr);
        QVERIFY(node.references->role != nullptr && node.references->policy != nullptr);
        QVERIFY(!node.hasAnyValue());
        QCOMPARE(compact(node.toJsonObject().value(QStringLiteral("maintenance"))), QStringLiteral("{}"));
    }

    // Keys outside OXDevice::knownDeviceKeys are captured into fields, while the known keys still
    // fill their members.
    void extraKeysGoIntoFields()
    {
        OXDevice device(QString::fromUtf8(deviceJson));
        // serviceField is missing here: once extra keys exist they make up all of fields, whereas
        // the node record above kept the service's own entry.
        QCOMPARE(sortedKeys(*device.fields), (QStringList{"lastLoggedInUser", "os", "system"}));
        // An object-valued extra key is held as its own JSON.
        QCOMPARE(rawText(device.fields->value(QStringLiteral("os"))),
                 QStringLiteral(R"({"build":22631,"name":"Windows 11"})"));
        // A string-valued extra key is wrapped as a string holder that carries its text.
        QCOMPARE(rawText(device.fields->value(QStringLiteral("lastLoggedInUser"))),
                 QStringLiteral(R"({"model_type":"string","value":"ACME\\ann"})"));
        QCOMPARE(*device.publicIP, QStringLiteral("203.0.113.9"));
        QCOMPARE(device.ipAddresses->size(), 1);
        QCOMPARE(*device.macAddresses->at(0), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(device.notes->size(), 2);
        QCOMPARE(*device.managementOptions->at(1), QStringLiteral("TEAMVIEWER"));
        QCOMPARE(*device.displayName, QStringLiteral("Front desk"));
        QCOMPARE(device.id, 101);
    }

    // Each row gives the input, the sorted keys expected in fields, and the compact text of the
    // entry for the first of those keys.
    void extraKeyValues_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("entries");
        // With no extra key, the service's fields object survives; deviceType is a known key and
        // is not captured.
        QTest::newRow("none: service fields kept")
            << R"({"id": 1, "fields": {"f": {"x": 1}}, "deviceType": "VM"})" << QStringList{"f"} << R"({"x":1})";
        // "ID" differs from "id" only in case and still counts as extra, so the service's "f" is
        // dropped.
        QTest::newRow("letter case differs")
            << R"({"ID": 4, "fields": {"f": {}}})" << QStringList{"ID"} << R"({"model_type":"string","value":""})";
        // A number is wrapped as a string holder with an empty value; the number itself is not
        // kept. A boolean fares the same.
        QTest::newRow("number") << R"({"n": 12})" << QStringList{"n"} << R"({"model_type":"string","value":""})";
        QTest::newRow("boolean") << R"({"t": true})" << QStringList{"t"} << R"({"model_type":"string","value":""})";
        // An array is wrapped with its items kept.
        QTest::newRow("array") << R"({"a": [1, "x"]})" << QStringList{"a"}
                               << R"({"model_type":"array","value":[1,"x"]})";
        // A null extra key becomes a null entry, and its presence alone displaces the service's
        // "f".
        QTest::newRow("null") << R"({"z": null, "fields": {"f": {}}})" << QStringList{"z"} << "null";
    }

    void extraKeyValues()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, keys);
        QFETCH(QString, entries);
        OXDevice device(json);
        QCOMPARE(sortedKeys(*device.fields), keys);
        QCOMPARE(rawText(device.fields->value(keys.first())), entries);
    }

    // A null entry among the extra keys must not trip any reader: writing, testing,
    // copying and deleting the device all pass over it.
    void nullExtraKeyIsHarmless()
    {
        // Built on the heap so that the delete below runs the destructor over a map that holds a
        // null entry.
        auto *device = new OXDevice(QStringLiteral(R"({"id": 3, "lastLoggedInUser": null, "os": {"name": "x"}})"));
        QVERIFY(device->fields->contains(QStringLiteral("lastLoggedInUser")));
        // The key is present with a null value, which contains tells apart from a missing key.
        QCOMPARE(device->fields->value(QStringLiteral("lastLoggedInUser")), nullptr);
        QVERIFY(device->hasAnyValue());
        const QJsonObject written = device->toJsonObject();
        // Writing skips the null entry, so only os appears under fields.
        QCOMPARE(compact(written.value(QStringLiteral("fields"))), QStringLiteral(R"({"os":{"name":"x"}})"));
        OXDevice copy(device->toJsonText());
        // The copy read from that text never sees lastLoggedInUser.
        QCOMPARE(sortedKeys(*copy.fields), QStringList{QStringLiteral("os")});
        delete device;

        // Only a null extra key: the map holds one null entry and is still written, empty.
        OXDevice onlyNull(QStringLiteral(R"({"z": null})"));
        QCOMPARE(onlyNull.fields->size(), 1);
        // A map whose only entry is null still writes fields, as an empty object.
        QCOMPARE(compact(onlyNull.toJsonObject().value(QStringLiteral("fields"))), QStringLiteral("{}"));
        OXDevice again(onlyNull.toJsonText());
        // Reading the empty fields object back gives an empty map, so the null entry does not
        // survive a copy.
        QVERIFY(again.fields->isEmpty());
    }

    void copyThroughTextKeepsTheDevice()
    {
        // Created through the factory by class name and then loaded from text, the way a reply
        // would be.
        std::unique_ptr<OXObject> delivered(createModel(QStringLiteral("OXDevice")));
        delivered->loadJson(QString::fromUtf8(deviceJson));
        // static_cast assumes the factory returned an OXDevice for that name.
        auto *original = static_cast<OXDevice *>(delivered.get());
        OXDevice copy(original->toJsonText());
        // The whole written objects must match, captured extra keys included.
        QCOMPARE(copy.toJsonObject(), original->toJsonObject());
        QCOMPARE(sortedKeys(*copy.fields), sortedKeys(*original->fields));
        QCOMPARE(rawText(copy.fields->value(QStringLiteral("system"))),
                 QStringLiteral(R"({"manufacturer":"Contoso"})"));
        QCOMPARE(copy.id, 101);
        QCOMPARE(copy.organizationId, 7);
        // The rounded created value survives the second read unchanged.
        QCOMPARE(copy.created, qint64(1700000001));
        QVERIFY(copy.isOffline());
        QCOMPARE(*copy.netbiosName, QStringLiteral("FRONT01"));
        QCOMPARE(*copy.notes->at(1)->text, QStringLiteral("second"));
        QCOMPARE(copy.managementOptions->size(), 2);
        QCOMPARE(*copy.tags->at(0), QStringLiteral("a"));
        // userData is a free-form map: its number 2 was wrapped with an empty value on the first
        // read, and the copy holds the same wrapper.
        QCOMPARE(rawText(copy.userData->value(QStringLiteral("floor"))),
                 QStringLiteral(R"({"model_type":"string","value":""})"));
    }

    void searchMatchReadsItsOwnKeys()
    {
        // The match reads its own known keys and, with no extra key present, keeps the service's
        // fields.
        OXDeviceSearchMatch match(QStringLiteral(R"({"id": 8, "displayName": "Lab", "score": 97,
            "matchAttr": "displayName", "matchAttrValue": "Lab", "managementOptions": ["RDP"],
            "fields": {"f": {"y": 2}}})"));
        // "score" is neither read nor captured, and written again as 0.
        QCOMPARE(match.score, 0);
        QCOMPARE(sortedKeys(*match.fields), QStringList{QStringLiteral("f")});
        QCOMPARE(*match.matchAttr, QStringLiteral("displayName"));
        const QJsonObject written = match.toJsonObject();
        QCOMPARE(written.value(QStringLiteral("score")), QJsonValue(0));
        QCOMPARE(written.value(QStringLiteral("matchAttrValue")), QJsonValue(QStringLiteral("Lab")));

        // ipAddresses is a device key but not a match key, so here it counts as extra.
        OXDeviceSearchMatch withExtra(QStringLiteral(R"({"id": 8, "os": {"n": 1}, "ipAddresses": ["1.2.3.4"]})"));
        // Device-only keys are extra keys of a match.
        QCOMPARE(sortedKeys(*withExtra.fields), (QStringList{"ipAddresses", "os"}));
        OXDeviceSearchMatch copy(withExtra.toJsonText());
        // The copy through text writes the same object, captured keys included.
        QCOMPARE(copy.toJsonObject(), withExtra.toJsonObject());
    }

    void knownKeyLists()
    {
        // The device's known keys, in an order whose first 22 entries the match list shares.
        const QStringList device = {"id",          "parentDeviceId", "organizationId",   "locationId",     "nodeClass",
                                    "nodeRoleId",  "rolePolicyId",   "policyId",         "approvalStatus", "offline",
                                    "displayName", "systemName",     "dnsName",          "netbiosName",    "created",
                                    "lastContact", "lastUpdate",     "userData",         "tags",           "fields",
                                    "maintenance", "references",     "ipAddresses",      "macAddresses",   "publicIP",
                                    "notes",       "deviceType",     "managementOptions"};
        QStringList expectedDevice = device;
        // Both sides are sorted, so only the set of device keys is checked.
        QStringList actualDevice = OXDevice::knownDeviceKeys;
        expectedDevice.sort();
        actualDevice.sort();
        QCOMPARE(actualDevice, expectedDevice);
        // The first 22 keys run from id to references; a match drops ipAddresses, macAddresses,
        // publicIP, notes and deviceType, and appends managementOptions and its three search keys.
        QStringList match = device.mid(0, 22);
        match << "managementOptions"
              << "score"
              << "matchAttr"
              << "matchAttrValue";
        // Compared without sorting, so the order of the match list is checked as well.
        QCOMPARE(OXDeviceSearchMatch::knownSearchMatchKeys, match);
    }

    void searchResults()
    {
        // This createModel overload takes the JSON text and the class name and returns a model
        // with the text already read; the unique_ptr owns it.
        std::unique_ptr<OXObject> model(static_cast<OXObject *>(createModel(
            QStringLiteral(R"({"query": "lab", "devices": [{"id": 1, "matchAttr": "dnsName", "os": {}}, {"id": 2}]})"),
            QStringLiteral("OXDeviceSearchResults"))));
        auto *results = dynamic_cast<OXDeviceSearchResults *>(model.get());
        QVERIFY(results != nullptr);
        QCOMPARE(*results->query, QStringLiteral("lab"));
        QCOMPARE(results->devices->size(), 2);
        // Each element of devices is a search match rather than a plain device.
        QVERIFY(dynamic_cast<OXDeviceSearchMatch *>(results->devices->at(0)) != nullptr);
        // os is extra for a match, while matchAttr is known and is not captured.
        QCOMPARE(results->devices->at(0)->fields->keys(), QStringList{QStringLiteral("os")});
        QCOMPARE(results->devices->at(1)->id, 2);

        OXDeviceSearchResults none;
        none.loadJson(QStringLiteral(R"({"query": "x", "devices": []})"));
        QVERIFY(none.devices->isEmpty());
        // An empty devices list is left out of the written object altogether.
        QCOMPARE(compact(none.toJsonObject()), QStringLiteral(R"({"query":"x"})"));
    }
};

QTEST_GUILESS_MAIN(TestOXDevice)
#include "tst_oxdevice.moc"
