// An organization whose 10,000 devices are cached: requestDevicesByOrg publishes its rows
// from the cache at once. Set against its floor, building the same 10,000 DeviceRowItems
// from the devices as the endpoint delivers them (OXDevice models), and against the reply
// path it saves (the endpoint's parse of the reply plus the rows). Also the heap the cache
// takes for 10,000 devices of one organization and of "All" together, each list made from
// a reply of its own as the controller makes it, against the deep copies of the models
// (each through its JSON text) that the cache held before.
//
//   bench_devicecache [devices] [rounds]      (defaults 10000 and 9)

#include "OXDevice.h"
#include "OXSystemApi.h"
#include "benchdevices.h"
#include "benchstats.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicerows.h"
#include "oxusersession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QVector>

#include <vector>

using namespace Orvex;

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 9;
    QTextStream out(stdout);

    const QByteArray body = benchDevicesReply(count);

    // The reply path: the endpoint parses the reply, the receiver builds the rows.
    OXSystemApi api(QStringLiteral("http://127.0.0.1"), QString());
    QVector<DeviceRowItem> replyRows;
    std::vector<double> floorMs;
    QVector<CachedDevice> cachedOrg, cachedAll;
    double copiesHeap = 0;
    int cacheFills = 0;
    QObject::connect(&api, &OXSystemApi::getDevicesDetailedSignal, &app, [&](QList<OXDevice *> *summary, qlonglong) {
        // The floor: the rows from the delivered models, what a reply's rows cost.
        QElapsedTimer clock;
        clock.start();
        replyRows = DeviceRowBuilder::deviceRowsFromDevices(DeviceRowBuilder::cachedDevicesFrom(*summary));
        floorMs.push_back(clock.nsecsElapsed() / 1e6);
        // What the controller stores: one list for the organization, one for "All", each
        // from its own reply.
        if (cacheFills < 2) {
            (cacheFills == 0 ? cachedOrg : cachedAll) = DeviceRowBuilder::cachedDevicesFrom(*summary);
            ++cacheFills;
        } else if (cacheFills == 2) {
            ++cacheFills;
            // The deep copies of the models kept before, for the README's comparison.
            const double before = heapMb();
            std::vector<OXDevice *> copies;
            for (const OXDevice *device : qAsConst(*summary))
                copies.push_back(new OXDevice(device->toJsonText()));
            copiesHeap = 2 * (heapMb() - before);
            qDeleteAll(copies);
        }
    });
    std::vector<double> replyMs;
    for (int round = 0; round < rounds + 3; ++round) {
        auto *worker = new OXHttpRequestWorker;
        worker->response = body;
        worker->error_type = QNetworkReply::NoError;
        QElapsedTimer clock;
        clock.start();
        const std::size_t delivered = floorMs.size();
        api.getDevicesDetailedCallback(worker);
        waitFor([&] { return floorMs.size() > delivered; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (round >= 3)
            replyMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    floorMs.erase(floorMs.begin(), floorMs.begin() + 3);
    CachedDevicesManager *cache = CachedDevicesManager::instance();
    cache->putDevices(5, cachedOrg);
    cache->putDevices(0, cachedAll);
    cachedOrg.clear();
    cachedAll.clear();

    // The controller with a token; its requests go nowhere and are not waited for.
    OXUserSession *session = OXUserSession::instance();
    session->accessToken = QStringLiteral("bench");
    session->tokenType = QStringLiteral("Bearer");
    std::vector<double> cachedMs;
    {
        Dashboard dashboard;
        dashboard.onLoginCompleted();
        for (int round = 0; round < rounds; ++round) {
            // Between two cached organizations, so that every call builds and publishes.
            const int orgId = round % 2 ? 0 : 5;
            dashboard.setSelectedOrgId(orgId);
            QElapsedTimer clock;
            clock.start();
            dashboard.requestDevicesByOrg();
            cachedMs.push_back(clock.nsecsElapsed() / 1e6);
            if (dashboard.property("filterList").value<DeviceFilterModel *>()->rowCount() != count)
                return 1;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    replyRows.clear();

    // The heap of the cache: everything its lists hold, the texts they share with nothing
    // else any more included, as it stays after the replies and the shown lists have gone.
    const double withCache = heapMb();
    cache->clear();
    const double cacheHeap = withCache - heapMb();

    const double cached = median(cachedMs), floor = median(floorMs), reply = median(replyMs);
    out << "devices: " << count << ", median of " << rounds << " rounds\n";
    out << QStringLiteral("requestDevicesByOrg, cached       %1 ms\n").arg(cached, 9, 'f', 1);
    out << QStringLiteral("rows from the delivered models    %1 ms   ratio %2\n")
               .arg(floor, 9, 'f', 1)
               .arg(cached / floor, 0, 'f', 2);
    out << QStringLiteral("reply path: parse and rows        %1 ms   ratio %2\n")
               .arg(reply, 9, 'f', 1)
               .arg(cached / reply, 0, 'f', 3);
    out << QStringLiteral("cache heap, one organization and All: %1 MB   (deep copies of the models: %2 MB)\n")
               .arg(cacheHeap, 0, 'f', 1)
               .arg(copiesHeap, 0, 'f', 1);
    return 0;
}
