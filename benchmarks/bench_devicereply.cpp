// Parses a devices reply of realistic size through the system endpoint's callback, copies
// the devices through their JSON text as the device cache does, and sets both against
// QJsonDocument::fromJson of the same bytes, the floor of any JSON reading.
//
//   bench_devicereply [devices] [rounds]      (defaults 10000 and 5)

#include "OXDevice.h"
#include "OXSystemApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <vector>

using namespace Orvex;

namespace {

QJsonObject device(int i)
{
    const QString name = QStringLiteral("WS-%1").arg(i, 5, 10, QLatin1Char('0'));
    QJsonArray notes;
    for (int n = 0; n < 4; ++n)
        notes.append(QJsonObject{{"text", QStringLiteral("Checked by the night shift, ticket %1-%2").arg(i).arg(n)}});
    const QJsonObject organization{
        {"id", 100 + i % 50},
        {"name", "Acme Holdings"},
        {"description", "Main customer, managed since 2019 under the full service agreement"}};
    const QJsonObject location{{"id", 300 + i % 20}, {"name", "Head office"}, {"description", "Floor 3, east wing"}};
    const QJsonObject policy{{"id", 7}, {"name", "Windows workstations"}, {"description", "Default policy"}};
    return QJsonObject{
        {"id", i + 1},
        {"parentDeviceId", 0},
        {"organizationId", 100 + i % 50},
        {"locationId", 300 + i % 20},
        {"nodeClass", "WINDOWS_WORKSTATION"},
        {"nodeRoleId", 12},
        {"rolePolicyId", 7},
        {"policyId", 7},
        {"approvalStatus", "APPROVED"},
        {"offline", i % 7 == 0},
        {"displayName", name},
        {"systemName", name},
        {"dnsName", name.toLower() + ".corp.example.com"},
        {"netbiosName", name},
        {"created", 1690000000.0 + i},
        {"lastContact", 1700000000.0 + i},
        {"lastUpdate", 1700000100.0 + i},
        {"userData", QJsonObject{{"assetTag", QStringLiteral("AT-%1").arg(i)},
                                 {"costCentre", "CC-4410"},
                                 {"owner", QStringLiteral("user%1@corp.example.com").arg(i % 300)},
                                 {"purchased", "2023-04-01"},
                                 {"warrantyUntil", "2027-03-31"}}},
        {"tags", QJsonArray{"finance", "floor-3"}},
        {"maintenance", QJsonObject{{"status", "PENDING"}, {"start", 1700000000}, {"end", 1700003600}}},
        {"references", QJsonObject{{"organization", organization},
                                   {"location", location},
                                   {"rolePolicy", policy},
                                   {"policy", policy},
                                   {"role", QJsonObject{{"id", 12}, {"name", "Workstation"}}}}},
        {"ipAddresses",
         QJsonArray{QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), "fe80::1c2b:3aff:fe4d:5e6f"}},
        {"macAddresses", QJsonArray{"00:1A:2B:3C:4D:5E"}},
        {"publicIP", "203.0.113.17"},
        {"notes", notes},
        {"deviceType", "WORKSTATION"},
        {"os", QJsonObject{{"name", "Windows 11 Pro"},
                           {"manufacturer", "Microsoft Corporation"},
                           {"architecture", "64-bit"},
                           {"buildNumber", "22631"},
                           {"releaseId", "23H2"},
                           {"servicePackMajorVersion", 0},
                           {"language", "en-US"}}},
        {"system", QJsonObject{{"manufacturer", "Dell Inc."},
                               {"model", "Latitude 7440"},
                               {"serialNumber", QStringLiteral("SN%1").arg(i * 7919)},
                               {"domain", "corp.example.com"},
                               {"totalPhysicalMemory", 34359738368.0},
                               {"virtualMachine", false},
                               {"biosSerialNumber", QStringLiteral("BIOS-%1-A01").arg(i * 7919)},
                               {"chassisType", "NOTEBOOK"},
                               {"processor", "13th Gen Intel(R) Core(TM) i7-1365U"}}},
        {"lastLoggedInUser", QStringLiteral("CORP\\user%1").arg(i % 300)},
    };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double heapMb()
{
    return mallinfo2().uordblks / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 5;
    QTextStream out(stdout);

    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(device(i));
    const QByteArray body = QJsonDocument(array).toJson(QJsonDocument::Compact);
    array = QJsonArray();

    std::vector<double> rawMs, modelMs, copyMs;
    double rawHeap = 0, modelHeap = 0, copyHeap = 0;
    int delivered = 0;

    OXSystemApi api(QStringLiteral("http://127.0.0.1"), QString());
    std::vector<OXDevice *> copies;
    QElapsedTimer copyClock;
    double heapBefore = 0;
    QObject::connect(&api, &OXSystemApi::getDevicesDetailedSignal, &app, [&](QList<OXDevice *> *summary, qlonglong) {
        modelHeap = heapMb() - heapBefore;
        delivered = summary->size();
        const double beforeCopy = heapMb();
        copyClock.start();
        copies.reserve(summary->size());
        for (OXDevice *device : *summary) {
            auto *copy = new OXDevice;
            copy->loadJson(device->toJsonText());
            copies.push_back(copy);
        }
        copyMs.push_back(copyClock.nsecsElapsed() / 1e6);
        copyHeap = heapMb() - beforeCopy;
    });

    for (int round = 0; round < rounds; ++round) {
        {
            const double before = heapMb();
            QElapsedTimer clock;
            clock.start();
            const QJsonDocument document = QJsonDocument::fromJson(body);
            rawMs.push_back(clock.nsecsElapsed() / 1e6);
            rawHeap = heapMb() - before;
            if (document.array().size() != count)
                return 1;
        }
        {
            auto *worker = new OXHttpRequestWorker;
            worker->response = body;
            worker->error_type = QNetworkReply::NoError;
            heapBefore = heapMb();
            QElapsedTimer clock;
            clock.start();
            // The callback's own time includes the copy its receiver makes: take that out.
            api.getDevicesDetailedCallback(worker);
            modelMs.push_back(clock.nsecsElapsed() / 1e6 - copyMs.back());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            qDeleteAll(copies);
            copies.clear();
        }
    }
    if (delivered != count)
        return 1;

    // What the models cost before they hold anything: every member is allocated up front.
    double emptyHeap = 0;
    {
        const double before = heapMb();
        std::vector<OXDevice *> empty;
        for (int i = 0; i < count; ++i)
            empty.push_back(new OXDevice);
        emptyHeap = heapMb() - before;
        qDeleteAll(empty);
    }

    const double raw = median(rawMs), models = median(modelMs), copy = median(copyMs);
    out << "devices: " << count << ", reply: " << QString::number(body.size() / (1024.0 * 1024.0), 'f', 1) << " MB ("
        << body.size() / count << " bytes a device), median of " << rounds << " rounds\n";
    out << QStringLiteral("%1 %2 %3 %4\n").arg("", -34).arg("ms", 9).arg("x raw", 7).arg("heap MB", 9);
    const auto row = [&](const QString &what, double ms, double heap) {
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(what, -34)
                   .arg(ms, 9, 'f', 1)
                   .arg(ms / raw, 7, 'f', 2)
                   .arg(heap, 9, 'f', 1);
    };
    row(QStringLiteral("QJsonDocument::fromJson"), raw, rawHeap);
    row(QStringLiteral("callback: reply to OXDevice models"), models, modelHeap);
    row(QStringLiteral("copy through JSON text"), copy, copyHeap);
    out << QStringLiteral("%1 %2\n")
               .arg(QStringLiteral("default-constructed OXDevice models"), -52)
               .arg(emptyHeap, 9, 'f', 1);
    return 0;
}
