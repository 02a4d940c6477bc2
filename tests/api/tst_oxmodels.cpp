// The model pattern as the classes follow it: what each class reads from JSON, writes back
// and counts as a value.

#include "OXAppVersionComponent.h"
#include "OXDeviceIDList.h"
#include "OXDeviceScriptingOptions.h"
#include "OXFeatureSettings.h"
#include "OXLocation.h"
#include "OXLocationModel.h"
#include "OXModelFactory.h"
#include "OXOrganization.h"
#include "OXOrganizationDetailed.h"
#include "OXOrganizationSettings.h"
#include "OXOrganizationWithLocationsAndPolicyAssignmentsModel.h"
#include "OXUser.h"

#include "modeltestutil.h"

#include <QtTest>

#include <memory>

using namespace Orvex;
using ModelTest::compact;

namespace {

// Creates the named model and loads the JSON text into it; an unknown name returns nullptr without
// loading. The caller owns the result.
std::unique_ptr<OXObject> load(const QString &className, const QString &json)
{
    std::unique_ptr<OXObject> model(createModel(className));
    if (model != nullptr)
        model->loadJsonObject(ModelTest::object(json));
    return model;
}

} // namespace

class TestOXModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One class, one input: the JSON written back and whether the model has a value.
    void writtenBack_data()
    {
        // Each row holds a class name, the input JSON, the compact JSON the class must write back,
        // and whether it then has a value.
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("hasValue");

        // The id and enabled scalars are read but not written; only the list and the string come
        // back.
        QTest::newRow("user: scalars are not written back")
            << "OXUser"
            << R"({"id": 7, "userType": "TECHNICIAN", "enabled": true, "deviceIds": [1, 2]})"
            << R"({"deviceIds":[1,2],"userType":"TECHNICIAN"})" << true;
        // Map values keep their nested objects as loaded.
        QTest::newRow("user: fields hold raw objects") << "OXUser"
                                                       << R"({"fields": {"a": {"b": 1}}, "tags": ["x"]})"
                                                       << R"({"fields":{"a":{"b":1}},"tags":["x"]})" << true;
        QTest::newRow("component") << "OXAppVersionComponent"
                                   << R"({"name": "x", "resources": {"version": "1.2.3"}})"
                                   << R"({"name":"x","resources":{"version":"1.2.3"}})" << true;
        // A non-string resource value is kept under its key but written as an empty string.
        QTest::newRow("component: non-string resources") << "OXAppVersionComponent"
                                                         << R"({"resources": {"v": 3}})"
                                                         << R"({"resources":{"v":""}})" << true;
        // A loaded id alone writes nothing and does not count as a value.
        QTest::newRow("organization: id alone") << "OXOrganization"
                                                << R"({"id": 42})"
                                                << "{}" << false;
        QTest::newRow("organization: name and id") << "OXOrganization"
                                                   << R"({"id": 42, "name": "Acme"})"
                                                   << R"({"name":"Acme"})" << true;
        QTest::newRow("organization: lists and maps kept")
            << "OXOrganization"
            << R"({"tags": ["b", "a"], "userData": {"k": {"deep": [1]}}})"
            << R"({"tags":["b","a"],"userData":{"k":{"deep":[1]}}})" << true;
        // Empty lists, empty maps and an empty string write nothing and give no value.
        QTest::newRow("organization: empty containers") << "OXOrganization"
                                                        << R"({"tags": [], "userData": {}, "fields": {}, "name": ""})"
                                                        << "{}" << false;
        // OXOrganizationModel, like OXOrganization, writes only the name.
        QTest::newRow("organization model ignores id") << "OXOrganizationModel"
                                                       << R"({"id": 42, "name": "Acme"})"
                                                       << R"({"name":"Acme"})" << true;
        QTest::newRow("location: id alone") << "OXLocation"
                                            << R"({"id": 12})"
                                            << "{}" << false;
        QTest::newRow("location: empty address and tags") << "OXLocation"
                                                          << R"({"address": "", "tags": []})"
                                                          << "{}" << false;
        // The organization id is dropped just like the location's own id.
        QTest::newRow("location with organization") << "OXLocationWithOrganizationRef"
                                                    << R"({"id": 12, "organizationId": 3, "name": "HQ"})"
                                                    << R"({"name":"HQ"})" << true;
        QTest::newRow("location model") << "OXLocationModel"
                                        << R"({"id": 12, "organizationId": 3, "name": "HQ"})"
                                        << R"({"name":"HQ"})" << true;
        // The timestamp and the boolean flag are dropped; only the name remains.
        QTest::newRow("policy") << "OXPolicy"
                                << R"({"id": 5, "nodeClassDefault": true, "updated": 77, "name": "P"})"
                                << R"({"name":"P"})" << true;
        // A boolean alone gives no value.
        QTest::newRow("node role: custom alone") << "OXNodeRole"
                                                 << R"({"custom": true})"
                                                 << "{}" << false;
        // The created timestamp is dropped while the string and the list remain.
        QTest::newRow("node role: chassis and tags") << "OXNodeRole"
                                                     << R"({"chassisType": "LAPTOP", "tags": ["t"], "created": 5})"
                                                     << R"({"chassisType":"LAPTOP","tags":["t"]})" << true;
        // A class whose keys are all ids writes "{}" and has no value.
        QTest::newRow("role policy assignment") << "OXNodeRolePolicyAssignment"
                                                << R"({"nodeRoleId": 3, "policyId": 9})"
                                                << "{}" << false;
        // Start and end alone write nothing.
        QTest::newRow("maintenance") << "OXMaintenance"
                                     << R"({"start": 1, "end": 2})"
                                     << "{}" << false;
        QTest::newRow("note") << "OXNote"
                              << R"({"text": "t"})"
                              << R"({"text":"t"})" << true;
        // The expiry is read, as results in the management test prints it, but it is not written
        // back.
        QTest::newRow("device link: expires not written") << "OXDeviceLink"
                                                          << R"({"url": "u", "expires": 99})"
                                                          << R"({"url":"u"})" << true;
        QTest::newRow("link without url") << "OXLink"
                                          << "{}"
                                          << "{}" << false;
        QTest::newRow("scripting options: empty") << "OXDeviceScriptingOptions"
                                                  << "{}"
                                                  << "{}" << false;
        // Credential objects keep their name and type but lose the id. The stray number 5 becomes
        // an empty object in the same place. Roles keep their order.
        QTest::newRow("scripting options: credentials")
            << "OXDeviceScriptingOptions"
            << R"({"credentials": {"roles": ["SR_RDP_ACCESS", "SR_LOCAL_ADMIN"], "credentials": [{"id": 4, "name": "Admin", "type": "T"}, 5]}})"
            << R"({"credentials":{"credentials":[{"name":"Admin","type":"T"},{}],"roles":["SR_RDP_ACCESS","SR_LOCAL_ADMIN"]}})"
            << true;
        QTest::newRow("scripting options: scripts and categories")
            << "OXDeviceScriptingOptions"
            << R"({"categories": [{"id": 1, "name": "Maintenance", "internal": true}],
                   "scripts": [{"type": "ACTION", "id": 2, "uid": "u-1", "name": "Reboot", "language": "powershell",
                                "description": "d", "architecture": ["x64", "arm64"], "categoryId": 1}]})"
            << R"({"categories":[{"name":"Maintenance"}],"scripts":[{"architecture":["x64","arm64"],"description":"d",)"
               R"("language":"powershell","name":"Reboot","type":"ACTION","uid":"u-1"}]})"
            << true;
        // A string for roles and an object for credentials are of the wrong kinds; both load as
        // empty, so nothing is written.
        QTest::newRow("credential options: odd credentials") << "OXDeviceCredentialOptions"
                                                             << R"({"roles": "SR", "credentials": {"id": 1}})"
                                                             << "{}" << false;
        // Null settings leave the default settings, which write nothing.
        QTest::newRow("detailed organization: new settings are not written") << "OXOrganizationDetailed"
                                                                             << R"({"settings": null})"
                                                                             << "{}" << false;
        // A feature writes its product but not its enabled flag.
        QTest::newRow("detailed organization: one feature with a product")
            << "OXOrganizationDetailed"
            << R"({"settings": {"psa": {"product": "PSA", "enabled": true}}})"
            << R"({"settings":{"psa":{"product":"PSA"}}})" << true;
        // A feature with only enabled set counts as no value, so the settings are not written.
        QTest::newRow("detailed organization: enabled alone") << "OXOrganizationDetailed"
                                                              << R"({"settings": {"teamviewer": {"enabled": true}}})"
                                                              << "{}" << false;
        // Locations keep their input order; ids are dropped, and a location without an id still
        // loads.
        QTest::newRow("detailed organization: locations keep order, lose ids")
            << "OXOrganizationDetailed"
            << R"({"locations": [{"id": 1, "name": "A"}, {"name": "B"}]})"
            << R"({"locations":[{"name":"A"},{"name":"B"}]})" << true;
        // An assignment of ids alone writes "{}", but the non-empty policies list still counts as
        // a value.
        QTest::newRow("detailed organization: assignments without flags")
            << "OXOrganizationDetailed"
            << R"({"policies": [{"nodeRoleId": 3, "policyId": 9}]})"
            << R"({"policies":[{}]})" << true;
        // This class writes neither its id nor its settings; only the location names come back.
        QTest::newRow("organization with location models")
            << "OXOrganizationWithLocationsAndPolicyAssignmentsModel"
            << R"({"id": 4, "locations": [{"id": 1, "name": "A"}], "settings": {"psa": {"product": "x"}}})"
            << R"({"locations":[{"name":"A"}]})" << true;
        QTest::newRow("feature: enabled alone") << "OXFeatureSettings"
                                                << R"({"enabled": true})"
                                                << "{}" << false;
        QTest::newRow("software product: numeric id") << "OXSoftwareProduct"
                                                      << R"({"id": 12, "active": true})"
                                                      << "{}" << false;
        // A non-object field value is written as an object with model_type "string" and an empty
        // value.
        QTest::newRow("group") << "OXGroup"
                               << R"({"id": 1, "name": "G", "shared": true, "deviceCount": 3, "fields": {"a": 1}})"
                               << R"({"fields":{"a":{"model_type":"string","value":""}},"name":"G"})" << true;
        QTest::newRow("run script request") << "OXRunScriptRequest"
                                            << R"({"id": 5, "type": "T", "parameters": "-x"})"
                                            << R"({"parameters":"-x","type":"T"})" << true;
        // Integer list elements are written back as numbers.
        QTest::newRow("device id list") << "OXDeviceIDList"
                                        << R"({"devices": [3, 5]})"
                                        << R"({"devices":[3,5]})" << true;
        // Loading an empty devices array raises nothing, unlike setDevices in
        // deviceIdListCountsItsFlag.
        QTest::newRow("device id list: empty") << "OXDeviceIDList"
                                               << R"({"devices": []})"
                                               << "{}" << false;
        QTest::newRow("script category: internal alone") << "OXScriptCategory"
                                                         << R"({"internal": true})"
                                                         << "{}" << false;
    }

    void writtenBack()
    {
        QFETCH(QString, className);
        QFETCH(QString, input);
        QFETCH(QString, written);
        QFETCH(bool, hasValue);
        const std::unique_ptr<OXObject> model = load(className, input);
        QVERIFY2(model != nullptr, qPrintable(className));
        // The compact written form must match the expected text exactly, including the key order
        // shown in each row.
        QCOMPARE(compact(model->toJsonObject()), written);
        QCOMPARE(model->hasAnyValue(), hasValue);
        // The written form loads into the same form again.
        const std::unique_ptr<OXObject> copy = load(className, written);
        QCOMPARE(compact(copy->toJsonObject()), written);
    }

    void organizationDetailedOwnsItsSettings()
    {
        OXOrganizationDetailed organization;
        // A new detailed organization already holds its settings and all five features, and each
        // of them is empty.
        QVERIFY(organization.settings != nullptr);
        for (OXFeatureSettings *feature :
             {organization.settings->trayicon, organization.settings->splashtop, organization.settings->teamviewer,
              organization.settings->backup, organization.settings->psa})
            QVERIFY(feature != nullptr && !feature->hasAnyValue());
        organization.loadJson(
            QStringLiteral(R"({"locations": [{"id": 1, "name": "A"}], "policies": [{"policyId": 2}]})"));
        // The detailed organization creates OXLocation items, which keep their id.
        QVERIFY(dynamic_cast<OXLocation *>(organization.locations->at(0)) != nullptr);
        QCOMPARE(organization.locations->at(0)->id, 1);
        QCOMPARE(organization.policies->at(0)->policyId, 2);

        OXOrganizationWithLocationsAndPolicyAssignmentsModel plain;
        plain.loadJson(QStringLiteral(R"({"locations": [{"id": 1, "name": "A"}]})"));
        // The plain model creates OXLocationModel items instead.
        QVERIFY(dynamic_cast<OXLocationModel *>(plain.locations->at(0)) != nullptr);
    }

    // The one list whose flag counts.
    void deviceIdListCountsItsFlag()
    {
        // A new list has no value.
        OXDeviceIDList list;
        QVERIFY(!list.hasAnyValue());
        // Setting even an empty list raises the flag, so the list counts as a value but still
        // writes "{}".
        list.setDevices(new QList<qint32>());
        QVERIFY(list.hasAnyValue());
        QCOMPARE(compact(list.toJsonObject()), QStringLiteral("{}"));
        // Only once the list has an element are the devices written.
        list.devices->append(4);
        QCOMPARE(compact(list.toJsonObject()), QStringLiteral(R"({"devices":[4]})"));
    }

    void getters()
    {
        OXUser user;
        user.loadJson(QStringLiteral(R"({"id": 7, "userType": "TECHNICIAN"})"));
        QCOMPARE(user.id, 7);
        QCOMPARE(*user.userType, QStringLiteral("TECHNICIAN"));
        OXUser noType;
        noType.loadJson(QStringLiteral(R"({"id": 7})"));
        // A missing string key gives an allocated empty string, not null.
        QVERIFY(noType.userType != nullptr && noType.userType->isEmpty());

        OXOrganization organization;
        QVERIFY(organization.name != nullptr && organization.name->isEmpty());
        QCOMPARE(organization.id, 0);
        organization.loadJson(QStringLiteral(R"({"id": 42, "name": "Acme"})"));
        QCOMPARE(organization.id, 42);
        // Loading reads the id but does not raise its flag, which is why ids are not written back.
        QVERIFY(!organization.idIsSet);

        OXAppVersionComponent component;
        component.loadJson(QStringLiteral(R"({"name": "x", "resources": {"version": "1.2.3"}})"));
        QCOMPARE(component.resources->size(), 1);
        // Map values are stored as string pointers, so they are dereferenced.
        QCOMPARE(*component.resources->value(QStringLiteral("version")), QStringLiteral("1.2.3"));
    }

    // Rows where credentials is missing or is not an object at all.
    void scriptingOptionsAlwaysHoldCredentials_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("missing") << "{}";
        QTest::newRow("null") << R"({"credentials": null})";
        QTest::newRow("array") << R"({"credentials": [1]})";
        QTest::newRow("string") << R"({"credentials": "x"})";
        QTest::newRow("number") << R"({"credentials": 3})";
        QTest::newRow("boolean") << R"({"credentials": false})";
    }

    void scriptingOptionsAlwaysHoldCredentials()
    {
        QFETCH(QString, json);
        OXDeviceScriptingOptions options;
        QVERIFY(options.credentials != nullptr);
        options.loadJson(json);
        // Whatever the input, credentials is an OXDeviceCredentialOptions object with empty roles
        // and credentials, and the options have no value.
        QVERIFY(dynamic_cast<OXDeviceCredentialOptions *>(options.credentials) != nullptr);
        QVERIFY(options.credentials->roles->isEmpty());
        QVERIFY(options.credentials->credentials->isEmpty());
        QVERIFY(!options.hasAnyValue());
    }

    void credentialsKeepTheirOrder()
    {
        OXDeviceScriptingOptions options;
        options.loadJson(QStringLiteral(R"({"credentials": {"roles": ["B", "A"],
            "credentials": [{"id": 9, "name": "z"}, {"id": 3, "name": "a"}]}})"));
        // Roles and credentials keep the order of the JSON, not the order of their ids (9 before
        // 3).
        QCOMPARE(*options.credentials->roles->at(0), QStringLiteral("B"));
        QCOMPARE(options.credentials->credentials->at(0)->id, 9);
        QCOMPARE(*options.credentials->credentials->at(1)->name, QStringLiteral("a"));
        // A new credentials object replaces the old one on the next load.
        options.loadJson(QStringLiteral(R"({"credentials": {"roles": ["C"]}})"));
        // The credentials key is missing on the second load, so the new object's credential list
        // is empty rather than holding the two earlier entries.
        QCOMPARE(options.credentials->roles->size(), 1);
        QVERIFY(options.credentials->credentials->isEmpty());
    }

    void reloadingClearsScalarsAndStringsOnly()
    {
        OXLocation location;
        location.loadJson(QStringLiteral(R"({"id": 5, "name": "HQ", "tags": ["t"], "fields": {"f": {}}})"));
        QCOMPARE(location.id, 5);
        // Text that is not JSON loads like an empty object: missing keys read as null.
        QCOMPARE(location.loadJson(QStringLiteral("not json")), &location);
        // Missing keys reset scalars to 0 and strings to empty.
        QCOMPARE(location.id, 0);
        QVERIFY(location.name->isEmpty());
        // Missing keys leave lists and maps as they were, so the single tag and field remain.
        QCOMPARE(location.tags->size(), 1);
        QCOMPARE(location.fields->size(), 1);
        // A new array or object replaces the container.
        location.loadJson(QStringLiteral(R"({"tags": ["x", "y"], "fields": {}})"));
        // A present array or object replaces the container, even with an empty one.
        QCOMPARE(location.tags->size(), 2);
        QVERIFY(location.fields->isEmpty());
    }

    void settersRaiseFlags()
    {
        OXUser user;
        user.setId(0);
        user.setEnabled(false);
        user.setEmail(new QString());
        // Scalars count once set, even to 0 or false; an empty string never counts.
        QCOMPARE(compact(user.toJsonObject()), QStringLiteral(R"({"enabled":false,"id":0})"));
        QVERIFY(user.hasAnyValue());
        QVERIFY(user.emailIsSet);

        OXLocation location;
        location.setTags(new QList<QString *>{new QString(QStringLiteral("a"))});
        // A second setTags replaces the first list; only "b" is written.
        location.setTags(new QList<QString *>{new QString(QStringLiteral("b"))});
        QCOMPARE(compact(location.toJsonObject()), QStringLiteral(R"({"tags":["b"]})"));
        // Setting the list that is already held leaves it intact with its one element.
        location.setTags(location.tags);
        QCOMPARE(location.tags->size(), 1);
    }

    void textIsIndented()
    {
        OXOrganization organization;
        // Text output is indented by four spaces and ends with a newline; an empty object gives
        // "{\n}\n".
        QCOMPARE(organization.toJsonText(), QStringLiteral("{\n}\n"));
        organization.loadJson(QStringLiteral(R"({"name": "Acme", "description": "d"})"));
        QCOMPARE(organization.toJsonText(),
                 QStringLiteral("{\n    \"description\": \"d\",\n    \"name\": \"Acme\"\n}\n"));
        // Text after a NUL character does not count.
        OXOrganization cut;
        // Loading stops at the NUL character, so the trailing garbage does not spoil the parse and
        // the name "A" is read.
        cut.loadJson(QStringLiteral("{\"name\": \"A\"}") + QChar(0) + QStringLiteral("garbage"));
        QCOMPARE(*cut.name, QStringLiteral("A"));
    }
};

// Runs these tests under a QCoreApplication without a GUI; the moc include is needed for the
// Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestOXModels)
#include "tst_oxmodels.moc"
