/*
 * Tests for DeviceFilterModel over a DeviceListModel. listOf builds the source rows,
 * configureForOrganization sets the filter and sort roles to the display name with ascending
 * order, and shownNames reads the names back in the filter's row order. The tests check four
 * things: plain-substring filtering that ignores letter case, and one info event to the
 * CrashReporter observer for each keyword starting with "sentrycrash". They also check code-unit
 * sorting both ways, and that appends, renames and a replaced source keep the filtered, sorted
 * view consistent. QAbstractItemModelTester watches the filter so that broken model signals fail
 * the test.
 */
#include "crashreporter.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Node ids count up from 1 in the order given, so each row gets a distinct id. The caller owns the
// model and must keep it alive while a filter uses it as its source.
std::unique_ptr<DeviceListModel> listOf(const QStringList &t_names)
{
    auto model = std::make_unique<DeviceListModel>();
    int id = 0;
    for (const QString &name : t_names) {
        DeviceRowItem row;
        row.displayName = name;
        row.nodeId = ++id;
        model->append(row);
    }
    return model;
}

// Configured as the controller shows an organization's devices.
void configureForOrganization(DeviceFilterModel &t_filter, DeviceListModel *t_source)
{
    t_filter.setSourceModel(t_source);
    t_filter.setFilterRole(DeviceListModel::DisplayNameRole);
    t_filter.setSortRole(DeviceListModel::DisplayNameRole);
    // false means ascending here: organizationRowsSortByName expects "Sort ascending" for false.
    t_filter.setSortOrder(false);
}

// Reads column 0 with DisplayNameRole only; gives an empty list for a model with no rows.
QStringList shownNames(const QAbstractItemModel &t_model)
{
    QStringList names;
    for (int row = 0; row < t_model.rowCount(); ++row)
        names << t_model.data(t_model.index(row, 0), DeviceListModel::DisplayNameRole).toString();
    return names;
}

} // namespace

class TestDeviceFilterModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterKeepsRowsContainingThePlainText_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("shown");
        // "pc-0" matches "PC-01" and "my-pc-02" because case is ignored; "x1" and the others do
        // not contain it.
        QTest::newRow("letter case ignored") << "pc-0" << QStringList{"PC-01", "my-pc-02"};
        QTest::newRow("dot is no wildcard") << "a.b" << QStringList{"a.b"};
        // Read as a wildcard, "x*" would have kept "x1"; no name contains the literal two
        // characters.
        QTest::newRow("star is no wildcard") << "x*" << QStringList{};
        QTest::newRow("brackets are text") << "[1]" << QStringList{"srv[1]"};
        // Sorted by code unit: upper-case "PC-01" comes first, and "a.b" precedes "aXb" because
        // '.' (0x2E) is below 'X' (0x58).
        QTest::newRow("empty keeps all") << "" << QStringList{"PC-01", "a.b", "aXb", "my-pc-02", "srv[1]", "x1"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }

    void filterKeepsRowsContainingThePlainText()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, shown);
        auto source = listOf({"x1", "PC-01", "aXb", "my-pc-02", "a.b", "srv[1]"});
        DeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        configureForOrganization(filter, source.get());
        // The filter logs the keyword in quotes; the expected message is declared so that it is
        // not printed as unexpected output.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Filter with string = \"%1\"").arg(keyword)));
        filter.setFilterString(keyword);
        QCOMPARE(shownNames(filter), shown);
    }

    void onlySentrycrashKeywordsSendATestEvent_data()
    {
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<int>("events");
        QTest::newRow("exact keyword") << QStringList{"sentrycrash"} << 1;
        QTest::newRow("longer keyword") << QStringList{"sentrycrash2"} << 1;
        // "sentrycras" lacks the final h, so only the other two calls send an event: 2.
        QTest::newRow("one per call") << QStringList{"sentrycras", "sentrycrash", "sentrycrashx"} << 2;
        // The prefix match is case-sensitive, so "SentryCrash" sends nothing.
        QTest::newRow("other letter case") << QStringList{"SentryCrash"} << 0;
        QTest::newRow("not at the start") << QStringList{"xsentrycrash"} << 0;
    }

    void onlySentrycrashKeywordsSendATestEvent()
    {
        QFETCH(QStringList, keywords);
        QFETCH(int, events);
        QList<QJsonObject> captured;
        CrashReporter::instance()->setEventObserver([&captured](const QJsonObject &event) { captured << event; });
        auto source = listOf({"PC-01"});
        DeviceFilterModel filter;
        filter.setSourceModel(source.get());
        for (const QString &keyword : keywords)
            filter.setFilterString(keyword);
        // Cleared before any QCOMPARE, because a failing compare returns early and would leave the
        // observer holding a reference to the destroyed local list.
        CrashReporter::instance()->setEventObserver({});
        QCOMPARE(captured.size(), events);
        for (const QJsonObject &event : captured) {
            QCOMPARE(event.value(QStringLiteral("level")).toString(), QStringLiteral("info"));
            QCOMPARE(event.value(QStringLiteral("logger")).toString(), QStringLiteral("Test"));
            QCOMPARE(event.value(QStringLiteral("message")).toString(), QStringLiteral("It works!"));
        }
    }

    void organizationRowsSortByName_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("shown");
        // Plain code-unit order: every upper-case initial before every lower-case one.
        QTest::newRow("ascending") << false << QStringList{"Alpha", "Zeta", "alpha", "beta"};
        // Descending is the exact reverse of the ascending order above.
        QTest::newRow("descending") << true << QStringList{"beta", "alpha", "Zeta", "Alpha"};
    }

    void organizationRowsSortByName()
    {
        QFETCH(bool, descending);
        QFETCH(QStringList, shown);
        auto source = listOf({"beta", "Alpha", "alpha", "Zeta"});
        DeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        configureForOrganization(filter, source.get());
        QTest::ignoreMessage(QtDebugMsg, descending ? "Sort descending" : "Sort ascending");
        // Called even for the ascending row, which sets false again and still logs "Sort
        // ascending".
        filter.setSortOrder(descending);
        QCOMPARE(shownNames(filter), shown);
    }

    void searchRowsKeepTheReplyOrder()
    {
        auto source = listOf({"beta", "Alpha", "alpha"});
        DeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filter.setSourceModel(source.get());
        // Without a sort role set, rows keep the source order.
        QCOMPARE(shownNames(filter), (QStringList{"beta", "Alpha", "alpha"}));
    }

    void rowsAppendedReplacedAndFilteredStayConsistent()
    {
        auto source = listOf({"PC-03", "laptop", "PC-01"});
        DeviceFilterModel filter;
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        configureForOrganization(filter, source.get());
        filter.setFilterString(QStringLiteral("pc"));
        // "laptop" has no "pc"; the two matches are sorted ascending.
        QCOMPARE(shownNames(filter), (QStringList{"PC-01", "PC-03"}));

        // A row appended under an active filter lands in order when it matches.
        DeviceRowItem added;
        added.displayName = QStringLiteral("PC-02");
        source->append(added);
        added.displayName = QStringLiteral("printer");
        source->append(added);
        // "printer" does not contain "pc" and stays hidden; "PC-02" is placed between its
        // neighbours rather than at the end.
        QCOMPARE(shownNames(filter), (QStringList{"PC-01", "PC-02", "PC-03"}));

        // A renamed row leaves or enters the filtered view and moves to its sorted place.
        QVERIFY(source->setData(source->index(0), QStringLiteral("desk"), DeviceListModel::DisplayNameRole));
        // Source row 0 was "PC-03"; as "desk" it no longer matches and leaves the view.
        QCOMPARE(shownNames(filter), (QStringList{"PC-01", "PC-02"}));
        QVERIFY(source->setData(source->index(1), QStringLiteral("PC-00"), DeviceListModel::DisplayNameRole));
        // Source row 1 was "laptop"; renamed "PC-00", it enters the view and sorts first.
        QCOMPARE(shownNames(filter), (QStringList{"PC-00", "PC-01", "PC-02"}));

        // The filter keeps working on a replaced source.
        auto replacement = listOf({"pc-b", "server", "pc-a"});
        filter.setSourceModel(replacement.get());
        // The filter string "pc" and the sort settings carry over to the new source, so "server"
        // stays hidden.
        QCOMPARE(shownNames(filter), (QStringList{"pc-a", "pc-b"}));
        // A null string clears the filter and shows every row.
        filter.setFilterString(QString());
        QCOMPARE(shownNames(filter), (QStringList{"pc-a", "pc-b", "server"}));
    }
};

QTEST_GUILESS_MAIN(TestDeviceFilterModel)
#include "tst_devicefiltermodel.moc"
