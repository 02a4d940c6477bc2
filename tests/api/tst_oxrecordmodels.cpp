// The models that only the factory creates, where they are more than their key table and
// the catalogue fixture: the webhook's map of text lists, jobs beside alerts, the reports'
// cursor and results, the per-device records, and flattened node kinds loaded twice.

#include "OXAgentDevice.h"
#include "OXAlert.h"
#include "OXCursor.h"
#include "OXDeviceHealthSummary.h"
#include "OXDeviceLoggedOnUser.h"
#include "OXDeviceOSPatch.h"
#include "OXDeviceVolume.h"
#include "OXJob.h"
#include "OXModelFactory.h"
#include "OXOperatingSystem.h"
#include "OXVolumesReport.h"
#include "OXWebhookConfiguration.h"

#include "modeltestutil.h"

#include <QtTest>

#include <memory>

using namespace Orvex;
using ModelTest::compact;
using ModelTest::object;

namespace {

QStringList keyNames(const QString &className)
{
    QStringList names;
    for (const OXModelKey &key : modelKeys(className))
        names.append(QLatin1String(key.key));
    return names;
}

template <typename T>
std::unique_ptr<T> create(const QString &className)
{
    OXObject *model = createModel(className);
    auto *typed = dynamic_cast<T *>(model);
    if (typed == nullptr)
        delete model;
    return std::unique_ptr<T>(typed);
}

} // namespace

class TestOXRecordModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each load adds and replaces lists by key and keeps the keys it does not name; what it
    // replaces is freed (the sanitized build fails on a leak).
    void webhookActivitiesMergeByKey_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("written");
        QTest::newRow("add and replace") << R"({"activities":{"k":["x"],"n":["y","z"]}})"
                                         << R"({"activities":{"k":["x"],"m":["c"],"n":["y","z"]}})";
        QTest::newRow("a value that is no array") << R"({"activities":{"k":{"a":1},"m":"c"}})"
                                                  << R"({"activities":{"k":[],"m":[]}})";
        QTest::newRow("items that are no strings") << R"({"activities":{"k":[1,"b",null]}})"
                                                   << R"({"activities":{"k":["","b",""],"m":["c"]}})";
        QTest::newRow("empty object") << R"({"activities":{}})"
                                      << R"({"activities":{"k":["a","b"],"m":["c"]}})";
        QTest::newRow("absent") << "{}"
                                << R"({"activities":{"k":["a","b"],"m":["c"]}})";
        QTest::newRow("null") << R"({"activities":null})"
                              << R"({"activities":{"k":["a","b"],"m":["c"]}})";
        QTest::newRow("array") << R"({"activities":[["a"]]})"
                               << R"({"activities":{"k":["a","b"],"m":["c"]}})";
    }

    void webhookActivitiesMergeByKey()
    {
        QFETCH(QString, second);
        QFETCH(QString, written);
        auto webhook = create<OXWebhookConfiguration>("OXWebhookConfiguration");
        QVERIFY(webhook != nullptr);
        webhook->loadJsonObject(object(R"({"url":"hook","activities":{"k":["a","b"],"m":["c"]}})"));
        QCOMPARE(webhook->activities->size(), 2);
        webhook->loadJsonObject(object(second));
        // The url is a text: a load without it empties it, whatever the map does.
        QCOMPARE(compact(webhook->toJsonObject()), written);
        QVERIFY(webhook->hasAnyValue());
    }

    void webhookCountsItsMapAndEmptyLists()
    {
        auto webhook = create<OXWebhookConfiguration>("OXWebhookConfiguration");
        QVERIFY(!webhook->hasAnyValue());
        webhook->loadJsonObject(object(R"({"activities":{"k":[]}})"));
        // One entry, even with an empty list, is a value and is written.
        QVERIFY(webhook->hasAnyValue());
        QCOMPARE(compact(webhook->toJsonObject()), QStringLiteral(R"({"activities":{"k":[]}})"));
        // The setter takes the new map and frees the old one with its lists.
        webhook->setActivities(new OXStringListMap{{QStringLiteral("s"), new QList<QString *>{new QString("t")}}});
        QVERIFY(webhook->activitiesIsSet);
        QCOMPARE(compact(webhook->toJsonObject()), QStringLiteral(R"({"activities":{"s":["t"]}})"));
    }

    // A job holds the alert's properties as its own: the same reply gives the same alert
    // part, and a job is no alert.
    void jobIsAClassOfItsOwn()
    {
        const QJsonObject reply = object(R"({"uid":"u","deviceId":4,"message":"m","createTime":5000000000,)"
                                         R"("data":{"s":"t"},"device":{"id":4,"displayName":"pc"},)"
                                         R"("jobStatus":"RUNNING","jobResult":"","jobType":"SCRIPT"})");
        std::unique_ptr<OXObject> job(createModel(QStringLiteral("OXJob")));
        std::unique_ptr<OXObject> alert(createModel(QStringLiteral("OXAlert")));
        QVERIFY(job != nullptr && alert != nullptr);
        QCOMPARE(dynamic_cast<OXAlert *>(job.get()), nullptr);
        QVERIFY(dynamic_cast<OXJob *>(job.get()) != nullptr);
        job->loadJsonObject(reply);
        alert->loadJsonObject(reply);
        QJsonObject jobWritten = job->toJsonObject();
        QCOMPARE(jobWritten.take(QStringLiteral("jobStatus")), QJsonValue(QStringLiteral("RUNNING")));
        QCOMPARE(jobWritten.take(QStringLiteral("jobType")), QJsonValue(QStringLiteral("SCRIPT")));
        QCOMPARE(compact(jobWritten), compact(alert->toJsonObject()));
        QCOMPARE(keyNames(QStringLiteral("OXJob")).mid(0, 14), keyNames(QStringLiteral("OXAlert")));
    }

    // The model pattern would put a raw holder in place of a nested model given a value
    // that is no object; the JSON helpers keep the member's own object instead, since a
    // raw holder in a member typed as another class cannot be used as that class.
    void nestedRecordGivenNoObjectKeepsItsClassNotARawHolder_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("string") << R"("text")";
        QTest::newRow("array") << "[1]";
        QTest::newRow("number") << "3";
        QTest::newRow("boolean") << "true";
    }

    void nestedRecordGivenNoObjectKeepsItsClassNotARawHolder()
    {
        QFETCH(QString, value);
        auto alert = create<OXAlert>("OXAlert");
        alert->loadJsonObject(object(R"({"device":{"displayName":"pc"}})"));
        alert->loadJsonObject(object(QStringLiteral(R"({"device":%1})").arg(value)));
        QVERIFY(dynamic_cast<OXNodeWithDetailedReferences *>(alert->device) != nullptr);
        QCOMPARE(*alert->device->displayName, QStringLiteral("pc"));
        QCOMPARE(alert->device->rawJson, nullptr);

        auto agent = create<OXAgentDevice>("OXAgentDevice");
        agent->loadJsonObject(object(R"({"os":{"name":"Linux"}})"));
        agent->loadJsonObject(object(QStringLiteral(R"({"os":%1})").arg(value)));
        QVERIFY(dynamic_cast<OXOperatingSystem *>(agent->os) != nullptr);
        QCOMPARE(compact(agent->toJsonObject()), QStringLiteral(R"({"os":{"name":"Linux"}})"));

        auto report = create<OXVolumesReport>("OXVolumesReport");
        report->loadJsonObject(object(R"({"cursor":{"name":"c1","count":3}})"));
        report->loadJsonObject(object(QStringLiteral(R"({"cursor":%1})").arg(value)));
        QVERIFY(dynamic_cast<OXCursor *>(report->cursor) != nullptr);
        QCOMPARE(compact(report->toJsonObject()), QStringLiteral(R"({"cursor":{"name":"c1"}})"));
    }

    // One row per report class: the records of "results" are of the report's record class
    // in array order, loading anything but an array keeps them, an array replaces them.
    void reportsHoldTheirCursorAndRecords_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("record");
        for (const QString &name : modelNames()) {
            if (!name.endsWith(QLatin1String("Report")))
                continue;
            const QList<OXModelKey> keys = modelKeys(name);
            QTest::newRow(qPrintable(name)) << name << QString::fromLatin1(keys.value(1).elementType);
        }
    }

    void reportsHoldTheirCursorAndRecords()
    {
        QFETCH(QString, report);
        QFETCH(QString, record);
        QCOMPARE(keyNames(report), (QStringList{"cursor", "results"}));
        const QList<OXModelKey> recordKeys = modelKeys(record);
        QVERIFY2(!recordKeys.isEmpty(), qPrintable(record));
        // The first text key of the record tells the records apart.
        QString textKey;
        for (const OXModelKey &key : recordKeys) {
            if (QLatin1String(key.type) == QLatin1String("QString")) {
                textKey = QLatin1String(key.key);
                break;
            }
        }
        QVERIFY(!textKey.isEmpty());

        std::unique_ptr<OXObject> model(createModel(report));
        QVERIFY(model != nullptr);
        QVERIFY(!model->hasAnyValue());
        QCOMPARE(model->toJsonObject(), QJsonObject());

        const QJsonObject first{{"cursor", QJsonObject{{"name", "c"}, {"offset", 1}, {"count", 2}, {"expires", 1e12}}},
                                {"results", QJsonArray{QJsonObject{{textKey, "r1"}, {"deviceId", 3}}, "not an object",
                                                       QJsonObject{{textKey, "r2"}}}}};
        model->loadJsonObject(first);
        const QJsonObject written = model->toJsonObject();
        QCOMPARE(compact(written.value("cursor")), QStringLiteral(R"({"name":"c"})"));
        // The item that is no object loads as an empty record, which writes an empty object.
        QCOMPARE(compact(written.value("results")), QStringLiteral(R"([{"%1":"r1"},{},{"%1":"r2"}])").arg(textKey));

        model->loadJsonObject(QJsonObject{{"results", QJsonObject{{textKey, "x"}}}});
        QCOMPARE(compact(model->toJsonObject().value("results")),
                 QStringLiteral(R"([{"%1":"r1"},{},{"%1":"r2"}])").arg(textKey));
        // No cursor key keeps the cursor; an empty array empties the records.
        model->loadJsonObject(QJsonObject{{"results", QJsonArray()}});
        QCOMPARE(compact(model->toJsonObject()), QStringLiteral(R"({"cursor":{"name":"c"}})"));
        // A cursor without a name has no value, whatever its numbers.
        model->loadJsonObject(object(R"({"cursor":{"offset":5,"count":6}})"));
        QVERIFY(!model->hasAnyValue());
        QCOMPARE(model->toJsonObject(), QJsonObject());
    }

    void cursorHoldsWideExpiry()
    {
        auto report = create<OXVolumesReport>("OXVolumesReport");
        report->loadJsonObject(
            object(R"({"cursor":{"name":"c","offset":2147483648,"count":-3,)"
                   R"("expires":1700000000000},"results":[{"deviceId":3,"timestamp":5000000000}]})"));
        auto *cursor = dynamic_cast<OXCursor *>(report->cursor);
        QVERIFY(cursor != nullptr);
        QCOMPARE(cursor->expires, Q_INT64_C(1700000000000));
        QCOMPARE(cursor->offset, 0);
        QCOMPARE(cursor->count, -3);
        QVERIFY(!cursor->expiresIsSet);
        QCOMPARE(report->results->size(), 1);
        QCOMPARE(report->results->first()->deviceId, 3);
        QCOMPARE(report->results->first()->timestamp, Q_INT64_C(5000000000));
    }

    // A per-device record repeats the record's keys in its order and adds the device's id
    // (and, for most, a timestamp) after them; the operating-system patch keeps its
    // "kbNumber" after the two.
    void perDeviceRecordsRepeatTheRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("perDevice");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("at");
        const QStringList both{"deviceId", "timestamp"};
        QTest::newRow("computer system") << "OXComputerSystem"
                                         << "OXDeviceComputerSystem" << both << 11;
        QTest::newRow("processor") << "OXProcessor"
                                   << "OXDeviceProcessor" << both << 6;
        QTest::newRow("disk drive") << "OXDiskDrive"
                                    << "OXDeviceDiskDrive" << both << 12;
        QTest::newRow("volume") << "OXVolume"
                                << "OXDeviceVolume" << both << 10;
        QTest::newRow("application") << "OXApplication"
                                     << "OXDeviceApplication" << both << 7;
        QTest::newRow("os patch") << "OXOSPatch"
                                  << "OXDeviceOSPatch" << both << 6;
        QTest::newRow("software patch") << "OXSoftwarePatch"
                                        << "OXDeviceSoftwarePatch" << both << 7;
        QTest::newRow("operating system") << "OXOperatingSystem"
                                          << "OXDeviceOperatingSystem" << both << 11;
        QTest::newRow("windows service") << "OXWindowsService"
                                         << "OXDeviceWindowsService" << both << 6;
        QTest::newRow("logged-on user") << "OXLoggedOnUser"
                                        << "OXDeviceLoggedOnUser" << QStringList{"deviceId"} << 2;
    }

    void perDeviceRecordsRepeatTheRecord()
    {
        QFETCH(QString, record);
        QFETCH(QString, perDevice);
        QFETCH(QStringList, added);
        QFETCH(int, at);
        QStringList keys = keyNames(perDevice);
        QCOMPARE(keys.mid(at, added.size()), added);
        for (int i = 0; i < added.size(); ++i)
            keys.removeAt(at);
        QCOMPARE(keys, keyNames(record));

        // The record reads no device id or timestamp, and neither writes them.
        const QJsonObject row{{"deviceId", 3}, {"timestamp", 5000000000.0}, {"unknown", "x"}};
        std::unique_ptr<OXObject> plain(createModel(record));
        std::unique_ptr<OXObject> variant(createModel(perDevice));
        plain->loadJsonObject(row);
        variant->loadJsonObject(row);
        QCOMPARE(plain->toJsonObject(), QJsonObject());
        QCOMPARE(variant->toJsonObject(), QJsonObject());
        QVERIFY(!variant->hasAnyValue());
    }

    void perDeviceRecordsReadTheirStamp()
    {
        const QJsonObject row = object(R"({"id":"KB1","kbNumber":"KB1","deviceId":5000000000,"timestamp":5000000000})");
        auto patch = create<OXDeviceOSPatch>("OXDeviceOSPatch");
        patch->loadJsonObject(row);
        // The device id is 32-bit: a wider number reads 0; the timestamp is 64-bit.
        QCOMPARE(patch->deviceId, 0);
        QCOMPARE(patch->timestamp, Q_INT64_C(5000000000));
        QCOMPARE(*patch->kbNumber, QStringLiteral("KB1"));

        auto user = create<OXDeviceLoggedOnUser>("OXDeviceLoggedOnUser");
        user->loadJsonObject(object(R"({"userName":"u","logonTime":5000000000,"deviceId":8,"timestamp":9})"));
        QCOMPARE(user->deviceId, 8);
        QCOMPARE(user->logonTime, Q_INT64_C(5000000000));
        QCOMPARE(compact(user->toJsonObject()), QStringLiteral(R"({"userName":"u"})"));

        // The health summary has its device id last and no timestamp; only its texts and
        // its map of product statuses are written.
        auto health = create<OXDeviceHealthSummary>("OXDeviceHealthSummary");
        health->loadJsonObject(object(R"({"deviceId":8,"alertCount":2,"offline":true,"healthStatus":"OK",)"
                                      R"("productsInstallationStatuses":{"av":"DONE","n":1}})"));
        QCOMPARE(health->deviceId, 8);
        QCOMPARE(health->alertCount, 2);
        QVERIFY(health->offline);
        QCOMPARE(compact(health->toJsonObject()),
                 QStringLiteral(R"({"healthStatus":"OK","productsInstallationStatuses":{"av":"DONE","n":""}})"));
        health->setDeviceId(9);
        QCOMPARE(health->toJsonObject().value("deviceId"), QJsonValue(9));
    }

    // A flattened node read twice: every scalar and text the second object lacks is reset,
    // while nested records, lists and maps keep the first one's contents.
    void nodeKindReadTwice()
    {
        auto agent = create<OXAgentDevice>("OXAgentDevice");
        agent->loadJsonObject(object(R"({"id":4,"offline":true,"displayName":"pc","tags":["t"],)"
                                     R"("userData":{"k":{"a":1}},"maintenance":{"status":"ON"},)"
                                     R"("notes":[{"text":"n"}],"os":{"name":"Linux"},)"
                                     R"("volumes":[{"name":"C","capacity":5000000000}],"lastLoggedInUser":"me",)"
                                     R"("managementOptions":["RDP"],"target":"x"})"));
        QCOMPARE(agent->id, 4);
        QCOMPARE(agent->volumes->first()->capacity, Q_INT64_C(5000000000));
        agent->loadJsonObject(object(R"({"systemName":"sys","lastLoggedInUser":3})"));
        QCOMPARE(agent->id, 0);
        QVERIFY(!agent->offline);
        QCOMPARE(
            compact(agent->toJsonObject()),
            QStringLiteral(R"({"maintenance":{"status":"ON"},"notes":[{"text":"n"}],"os":{"name":"Linux"},)"
                           R"("systemName":"sys","tags":["t"],"userData":{"k":{"a":1}},"volumes":[{"name":"C"}]})"));
        // Keys of the device record that no node kind has are not kept, not even in "fields".
        QVERIFY(agent->fields->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOXRecordModels)
#include "tst_oxrecordmodels.moc"
