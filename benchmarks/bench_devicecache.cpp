// An organization whose 10,000 devices are cached: requestDevicesByOrg publishes its rows
// from the cache at once. Set against its floor, building the same 10,000 DeviceRowItems
// from the cached devices alone, and against the reply path it saves (the endpoint's
// parse of the reply plus the rows). Also the heap the cache takes for 10,000 devices of
// one organization and of "All" together.
//
//   bench_devicecache [devices] [rounds]      (defaults 10000 and 9)

#include "OXDevice.h"
#include "OXSystemApi.h"
#include "benchdevices.h"
#include "benchstats.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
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
    QList<OXDevice *> cachedOrg, cachedAll;
    double cacheHeap = 0;
    bool fillCache = true;
    QObject::connect(&api, &OXSystemApi::getDevicesDetailedSignal, &app, [&](QList<OXDevice *> *summary, qlonglong) {
        replyRows = Dashboard::deviceRowsFromDevices(*summary);
        if (!fillCache)
            return;
        fillCache = false;
        // The copies the controller stores: one list for the organization, one for "All".
        const double before = heapMb();
        for (const OXDevice *device : qAsConst(*summary)) {
            cachedOrg << new OXDevice(device->toJsonText());
            cachedAll << new OXDevice(device->toJsonText());
        }
        cacheHeap = heapMb() - before;
    });
    std::vector<double> replyMs;
    for (int round = 0; round < rounds; ++round) {
        auto *worker = new OXHttpRequestWorker;
        worker->response = body;
        worker->error_type = QNetworkReply::NoError;
        QElapsedTimer clock;
        const bool first = fillCache;
        clock.start();
        api.getDevicesDetailedCallback(worker);
        if (!first)
            replyMs.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CachedDevicesManager *cache = CachedDevicesManager::instance();
    cache->putDevices(5, cachedOrg);
    cache->putDevices(0, cachedAll);

    // The floor: rows from the cached devices, nothing else.
    std::vector<double> floorMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const QVector<DeviceRowItem> rows = Dashboard::deviceRowsFromDevices(cache->devices(5));
        floorMs.push_back(clock.nsecsElapsed() / 1e6);
        if (rows.size() != count)
            return 1;
    }

    // The controller with a token; its requests go nowhere and are not waited for.
    OXUserSession *session = OXUserSession::instance();
    session->accessToken = QStringLiteral("bench");
    session->tokenType = QStringLiteral("Bearer");
    Dashboard dashboard;
    dashboard.onLoginCompleted();
    std::vector<double> cachedMs;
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

    const double cached = median(cachedMs), floor = median(floorMs), reply = median(replyMs);
    out << "devices: " << count << ", median of " << rounds << " rounds\n";
    out << QStringLiteral("requestDevicesByOrg, cached       %1 ms\n").arg(cached, 9, 'f', 1);
    out << QStringLiteral("rows from the cached devices      %1 ms   ratio %2\n")
               .arg(floor, 9, 'f', 1)
               .arg(cached / floor, 0, 'f', 2);
    out << QStringLiteral("reply path: parse and rows        %1 ms   ratio %2\n")
               .arg(reply, 9, 'f', 1)
               .arg(cached / reply, 0, 'f', 3);
    out << QStringLiteral("cache heap, one organization and All: %1 MB\n").arg(cacheHeap, 0, 'f', 1);
    cache->clear();
    return 0;
}
