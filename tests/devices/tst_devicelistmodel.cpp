/*
 * Tests for DeviceListModel, a flat list of DeviceRowItem rows. sampleRow fills every field from
 * an id, sampleData gives what data() returns for an untouched sample row, and OpenDeviceListModel
 * exposes createIndex to build indexes that index() would not produce. Together these check four
 * things: the eight roles 257–264, with their names and value types, and that other roles or rows
 * give invalid variants. They also check that setData converts and stores one field with a single
 * dataChanged signal, and that append announces each row on its own.
 */
#include "devicelistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

DeviceRowItem sampleRow(int t_id)
{
    DeviceRowItem row;
    row.displayName = QStringLiteral("PC-%1").arg(t_id);
    row.nodeType = QStringLiteral("Windows Workstation");
    // Odd ids are offline: id 7 gives true, which role 259 expects, and id 6 gives false.
    row.offline = t_id % 2 == 1;
    row.deviceIcon = QStringLiteral("qrc:/images/windows_icon.png");
    row.info = QStringLiteral("OS:\nWindows 11");
    row.lastUserName = QStringLiteral("Last login by ann");
    row.nodeId = t_id;
    row.managementOptions = QStringList{QStringLiteral("rdp"), QStringLiteral("terminal")};
    return row;
}

// Reaches indexes that the public index() refuses, such as a row past the end.
class OpenDeviceListModel : public DeviceListModel
{
public:
    using DeviceListModel::createIndex;
};

// What data() gives for a row exactly as sampleRow made it.
QVariant sampleData(int t_id, int t_role)
{
    DeviceListModel model;
    model.append(sampleRow(t_id));
    return model.data(model.index(0), t_role);
}

} // namespace

class TestDeviceListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rolesServeTheFields_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QVariant>("value");
        const DeviceRowItem row = sampleRow(7);
        // Role 257 is Qt::UserRole + 1; the eight roles run consecutively to 264.
        QTest::newRow("257") << 257 << QByteArray("displayName") << QVariant(row.displayName);
        QTest::newRow("258") << 258 << QByteArray("nodeType") << QVariant(row.nodeType);
        QTest::newRow("259") << 259 << QByteArray("offline") << QVariant(true);
        QTest::newRow("260") << 260 << QByteArray("deviceIcon") << QVariant(row.deviceIcon);
        QTest::newRow("261") << 261 << QByteArray("info") << QVariant(row.info);
        QTest::newRow("262") << 262 << QByteArray("lastUserName") << QVariant(row.lastUserName);
        QTest::newRow("263") << 263 << QByteArray("nodeId") << QVariant(7);
        QTest::newRow("264") << 264 << QByteArray("managementOptions") << QVariant(row.managementOptions);
    }

    void rolesServeTheFields()
    {
        QFETCH(int, role);
        QFETCH(QByteArray, name);
        QFETCH(QVariant, value);
        DeviceListModel model;
        model.append(sampleRow(6));
        model.append(sampleRow(7));
        // Exactly eight names, so none of Qt's default roles such as DisplayRole are exposed.
        QCOMPARE(model.roleNames().size(), 8);
        QCOMPARE(model.roleNames().value(role), name);
        // Row 1 holds sampleRow(7), which the expected values come from.
        const QVariant served = model.data(model.index(1), role);
        QCOMPARE(served, value);
        // QML reads the type it is given: the offline flag must stay a bool, the id an int.
        QCOMPARE(served.userType(), value.userType());
    }

    void outsideRolesAndRowsGiveNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        // DisplayRole (0) is not served, even for an existing row.
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole);
        QTest::newRow("role above 264") << 0 << 265;
        // Row 2 of two rows is one past the end; createIndex is needed because index() would
        // return an invalid index.
        QTest::newRow("row equal to the count") << 2 << 257;
        QTest::newRow("negative row") << -1 << 257;
    }

    void outsideRolesAndRowsGiveNothing()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        OpenDeviceListModel model;
        model.append(sampleRow(1));
        model.append(sampleRow(2));
        QVERIFY(!model.data(model.createIndex(row, 0), role).isValid());
    }

    void setDataReplacesOneField_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored"); // as data() then gives it
        QTest::newRow("name") << 257 << QVariant(QStringLiteral("renamed")) << QVariant(QStringLiteral("renamed"));
        // A number given for nodeType is stored as its text, so 12 reads back as "12".
        QTest::newRow("node type from a number") << 258 << QVariant(12) << QVariant(QStringLiteral("12"));
        QTest::newRow("offline") << 259 << QVariant(false) << QVariant(false);
        // The text "true" converts to the bool true through QVariant.
        QTest::newRow("offline from text") << 259 << QVariant(QStringLiteral("true")) << QVariant(true);
        QTest::newRow("icon") << 260 << QVariant(QStringLiteral("qrc:/x.png"))
                              << QVariant(QStringLiteral("qrc:/x.png"));
        QTest::newRow("info") << 261 << QVariant(QString()) << QVariant(QString());
        QTest::newRow("last user") << 262 << QVariant(QStringLiteral("bob")) << QVariant(QStringLiteral("bob"));
        // The text "99" is stored as the int 99, keeping the role's integer type.
        QTest::newRow("node id from text") << 263 << QVariant(QStringLiteral("99")) << QVariant(99);
        QTest::newRow("options list") << 264 << QVariant(QStringList{QStringLiteral("splashtop")})
                                      << QVariant(QStringList{"splashtop"});
        QTest::newRow("options from a variant list")
            << 264 << QVariant(QVariantList{QStringLiteral("rdp"), QStringLiteral("orvexconnect")})
            << QVariant(QStringList{"rdp", "orvexconnect"});
        // A QPoint has no list conversion, so the options become an empty list.
        QTest::newRow("options from something without list form")
            << 264 << QVariant(QPoint(1, 2)) << QVariant(QStringList());
    }

    void setDataReplacesOneField()
    {
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        DeviceListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.append(sampleRow(1));
        model.append(sampleRow(2));
        // Created after the appends, so only the signal from setData is counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        QVERIFY(model.setData(model.index(1), value, role));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex(), model.index(1));
        QCOMPARE(changed.first().at(1).toModelIndex(), model.index(1));
        // An empty roles vector in dataChanged means any role of that row may have changed.
        QVERIFY(changed.first().at(2).value<QVector<int>>().isEmpty());
        QCOMPARE(model.data(model.index(1), role), stored);
        // Only that field of that row changed.
        for (int other = 257; other <= 264; ++other) {
            // Row 0 must match an untouched sampleRow(1) for every role, whatever role was set on
            // row 1.
            QCOMPARE(model.data(model.index(0), other), sampleData(1, other));
            if (other != role)
                QCOMPARE(model.data(model.index(1), other), sampleData(2, other));
        }
    }

    void setDataOutsideTheRoles()
    {
        OpenDeviceListModel model;
        model.append(sampleRow(1));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A role the model does not serve changes nothing, yet counts as done.
        QVERIFY(model.setData(model.index(0), QStringLiteral("x"), 300));
        // The unknown role 300 still emits one dataChanged and returns true.
        QCOMPARE(changed.count(), 1);
        for (int role = 257; role <= 264; ++role)
            QCOMPARE(model.data(model.index(0), role), sampleData(1, role));

        // An index outside the rows is refused without a signal.
        changed.clear();
        QVERIFY(!model.setData(QModelIndex(), QStringLiteral("x"), 257));
        // Row 1 of a one-row model is past the end.
        QVERIFY(!model.setData(model.createIndex(1, 0), QStringLiteral("x"), 257));
        DeviceListModel other;
        other.append(sampleRow(5));
        QVERIFY(!model.setData(other.index(0), QStringLiteral("x"), 257));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(other.data(other.index(0), 257), QVariant(QStringLiteral("PC-5")));
    }

    void appendAnnouncesEachRow()
    {
        DeviceListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QCOMPARE(model.rowCount(), 0);
        for (int id = 1; id <= 3; ++id)
            model.append(sampleRow(id));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(inserted.count(), 3);
        for (int i = 0; i < 3; ++i) {
            // rowsInserted carries (parent, first, last); first and last both equal i, so each
            // append adds exactly one row at the end.
            QCOMPARE(inserted.at(i).at(1).toInt(), i);
            QCOMPARE(inserted.at(i).at(2).toInt(), i);
            // Ids 1 to 3 were appended in order, so row i holds id i + 1.
            QCOMPARE(model.data(model.index(i), DeviceListModel::NodeIdRole).toInt(), i + 1);
        }
        // A valid parent has no children: the model is a flat list.
        QCOMPARE(model.rowCount(model.index(0)), 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceListModel)
#include "tst_devicelistmodel.moc"
