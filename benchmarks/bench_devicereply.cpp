// Parses a devices reply of realistic size through the system endpoint's callback, copies
// the devices through their JSON text as the device cache does, and sets both against
// QJsonDocument::fromJson of the same bytes, the floor of any JSON reading.
//
//   bench_devicereply [devices] [rounds]      (defaults 10000 and 5)

#include "OXDevice.h"
#include "OXSystemApi.h"
#include "benchdevices.h"
#include "benchstats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <vector>

using namespace Orvex;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 5;
    QTextStream out(stdout);

    const QByteArray body = benchDevicesReply(count);

    // Timings gather one entry per round for the medians, but the heap figures are overwritten
    // each round, so the last round's values are the ones printed.
    std::vector<double> rawMs, modelMs, copyMs;
    double rawHeap = 0, modelHeap = 0, copyHeap = 0;
    int delivered = 0;

    OXSystemApi api(QStringLiteral("http://127.0.0.1"), QString());
    std::vector<OXDevice *> copies;
    QElapsedTimer copyClock;
    double heapBefore = 0;
    // The receiver runs once per callback. It reads the heap grown since heapBefore as the models'
    // cost, then rebuilds every delivered device in a new OXDevice through its JSON text. Pushing
    // to copyMs last is what tells the loop below that the delivery has finished.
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
            // Checking the parsed array's length against count ends the run with 1 if the
            // generated reply does not hold the requested number of devices.
            if (document.array().size() != count)
                return 1;
        }
        {
            auto *worker = new OXHttpRequestWorker;
            worker->response = body;
            worker->error_type = QNetworkReply::NoError;
            // heapBefore is read just before the callback, so modelHeap covers only what the parse
            // and delivery allocate.
            heapBefore = heapMb();
            QElapsedTimer clock;
            clock.start();
            // The callback's own time includes the copy its receiver makes: take that out.
            const std::size_t copied = copyMs.size();
            api.getDevicesDetailedCallback(worker);
            // The loop waits until copyMs has grown, so it does not rely on the signal arriving
            // before getDevicesDetailedCallback returns.
            waitFor([&] { return copyMs.size() > copied; });
            // The copy time is subtracted so the figure covers only the parse. For example, 120 ms
            // in total with a 40 ms copy records 80 ms.
            modelMs.push_back(clock.nsecsElapsed() / 1e6 - copyMs.back());
            // Pending deleteLater deletions run here, so objects scheduled this round are freed
            // before the next round reads the heap.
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
    // The bytes per device use integer division. For example, a 5,000,000-byte reply of 10,000
    // devices shows 500.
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
    // The label width of 52 equals 34+1+9+1+7, the widths and spaces of a row's first three
    // columns. The heap figure therefore lines up under "heap MB".
    out << QStringLiteral("%1 %2\n")
               .arg(QStringLiteral("default-constructed OXDevice models"), -52)
               .arg(emptyHeap, 9, 'f', 1);
    return 0;
}
