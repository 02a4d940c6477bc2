// One keystroke of an end user's search over 10,000 device rows: setFilterString with one
// more character on a DeviceFilterModel configured as for an organization's list (filter
// and sort role the display name, ascending), set against its floor, a plain loop of
// QString::contains (case-insensitive) over the same names.
//
//   bench_devicefilter [rows] [rounds]      (defaults 10000 and 21)

#include "benchstats.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

int main(int argc, char *argv[])
{
    // The filter logs every keyword; the log is not what is measured.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 21;
    QTextStream out(stdout);

    DeviceListModel list;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        DeviceRowItem row;
        // Names as fleets name them: a site prefix, a kind and a number.
        row.displayName = QStringLiteral("%1-%2-%3")
                              .arg(i % 3 == 0 ? "HQ" : (i % 3 == 1 ? "Branch" : "Lab"))
                              .arg(i % 2 ? "WS" : "SRV")
                              .arg(i, 5, 10, QLatin1Char('0'));
        row.nodeId = i;
        names << row.displayName;
        list.append(row);
    }
    DeviceFilterModel filter;
    filter.setSourceModel(&list);
    filter.setFilterRole(DeviceListModel::DisplayNameRole);
    filter.setSortRole(DeviceListModel::DisplayNameRole);
    filter.setSortOrder(false);

    // Typing "branch-ws-0001" one key at a time; each round types it from the start.
    const QString typed = QStringLiteral("branch-ws-0001");
    std::vector<double> keyMs, floorMs;
    int kept = 0;
    volatile int sink = 0;
    for (int round = 0; round < rounds; ++round) {
        filter.setFilterString(QString());
        for (int length = 1; length <= typed.size(); ++length) {
            const QString keyword = typed.left(length);
            QElapsedTimer clock;
            clock.start();
            filter.setFilterString(keyword);
            keyMs.push_back(clock.nsecsElapsed() / 1e6);
            kept = filter.rowCount();

            clock.start();
            int matches = 0;
            for (const QString &name : qAsConst(names))
                matches += name.contains(keyword, Qt::CaseInsensitive) ? 1 : 0;
            floorMs.push_back(clock.nsecsElapsed() / 1e6);
            sink = sink + matches;
            if (matches != kept)
                return 1;
        }
    }
    const double key = median(keyMs), floor = median(floorMs);
    const double worst = *std::max_element(keyMs.begin(), keyMs.end());
    out << "rows: " << count << ", keystrokes: " << keyMs.size() << " (\"" << typed << "\" typed " << rounds
        << " times), last kept: " << kept << "\n";
    out << QStringLiteral("one keystroke, median     %1 ms\n").arg(key, 8, 'f', 3);
    out << QStringLiteral("one keystroke, worst      %1 ms\n").arg(worst, 8, 'f', 3);
    out << QStringLiteral("contains loop, median     %1 ms\n").arg(floor, 8, 'f', 3);
    out << QStringLiteral("ratio to the loop         %1\n").arg(key / floor, 8, 'f', 2);
    return 0;
}
