/*
 * Checks CredentialListModel as a Qt item model. It starts with one "None" row, announces each
 * appended row at its end, serves three named roles, and returns an invalid QVariant for rows or
 * roles it does not hold. atIndex gives a default item and a warning for an index outside the
 * rows. fill adds a role row and a credential row after the initial one, so most cases work on
 * three rows. IndexingModel exposes createIndex, so data() can be handed indexes that index()
 * would not produce.
 */
#include "credentiallistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A model holding "None", one role and one explicit credential.
void fill(CredentialListModel &t_model)
{
    // The role row keeps credId 0 and carries the role string; atIndex reads it back at row 1.
    t_model.append(
        CredentialRowItem(QStringLiteral("SR_RDP_ACCESS"), 0, QStringLiteral("Default RDP access credential")));
    // A credential row has an empty role and a nonzero id; it lands at row 2, after the initial
    // row and the role row.
    t_model.append(CredentialRowItem(QString(), 7, QStringLiteral("Admin")));
}

// Makes indexes the way a view holding a stale index would have them.
class IndexingModel : public CredentialListModel
{
public:
    using CredentialListModel::createIndex;
};

} // namespace

// Each case builds its own model, so no rows carry over from one case to the next.
class TestCredentialListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithNone()
    {
        CredentialListModel model;
        // While it lives, the tester re-checks the model's structure on every change and reports
        // any breach through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex first = model.index(0, 0);
        QCOMPARE(model.data(first, CredentialListModel::DisplayNameRole).toString(), QStringLiteral("None"));
        // The initial row's role is the text "null", while a credential row's role is an empty
        // string (row 2 in appendAnnouncesOneRowAtTheEnd).
        QCOMPARE(model.data(first, CredentialListModel::RoleRole).toString(), QStringLiteral("null"));
        QCOMPARE(model.data(first, CredentialListModel::CredIdRole), QVariant(0));
    }

    void appendAnnouncesOneRowAtTheEnd()
    {
        CredentialListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        fill(model);
        // Signal arguments 1 and 2 are the first and last inserted rows, so two appends give the
        // ranges 1..1 and then 2..2, each one row after the initial row 0.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 1);
        QCOMPARE(inserted.at(1).at(1).toInt(), 2);
        QCOMPARE(inserted.at(1).at(2).toInt(), 2);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(2, 0), CredentialListModel::CredIdRole), QVariant(7));
        QCOMPARE(model.data(model.index(2, 0), CredentialListModel::RoleRole).toString(), QString());
        QCOMPARE(model.data(model.index(1, 0), CredentialListModel::DisplayNameRole).toString(),
                 QStringLiteral("Default RDP access credential"));
    }

    void servesItsRolesByName()
    {
        CredentialListModel model;
        // The roles start at 257, one above Qt::UserRole (256), so 260 and Qt::DisplayRole below
        // are roles the model does not serve.
        const QHash<int, QByteArray> expected{{257, "role"}, {258, "credId"}, {259, "displayName"}};
        QCOMPARE(model.roleNames(), expected);
    }

    void dataOutsideRowsOrRolesIsInvalid_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::newRow("role after the last") << 0 << 260;
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole);
        // After fill the rows are 0 to 2, so row 3 is one past the last.
        QTest::newRow("row after the last") << 3 << 259;
        QTest::newRow("negative row") << -1 << 259;
    }

    void dataOutsideRowsOrRolesIsInvalid()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        IndexingModel model;
        fill(model);
        // createIndex skips index()'s range check, so data() itself must turn away the row and the
        // role.
        const QModelIndex index = model.createIndex(row, 0);
        QVERIFY(!model.data(index, role).isValid());
    }

    void atIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("credId");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("none") << 0 << false << "null" << 0 << "None";
        QTest::newRow("role") << 1 << false << "SR_RDP_ACCESS" << 0 << "Default RDP access credential";
        QTest::newRow("credential") << 2 << false << "" << 7 << "Admin";
        // Outside the rows, atIndex returns a default item: empty role and name, credId 0.
        QTest::newRow("row count") << 3 << true << "" << 0 << "";
        QTest::newRow("minus one") << -1 << true << "" << 0 << "";
    }

    void atIndex()
    {
        QFETCH(int, index);
        QFETCH(bool, outside);
        QFETCH(QString, role);
        QFETCH(int, credId);
        QFETCH(QString, displayName);
        CredentialListModel model;
        fill(model);
        // ignoreMessage also requires the warning, so the case fails if atIndex stays silent for
        // an outside index.
        if (outside)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Can't find credential with index = %1").arg(index)));
        const CredentialRowItem row = model.atIndex(index);
        QCOMPARE(row.role, role);
        QCOMPARE(row.credId, credId);
        QCOMPARE(row.displayName, displayName);
    }
};

// QTEST_GUILESS_MAIN runs the cases with only a QCoreApplication, since the model needs no GUI.
QTEST_GUILESS_MAIN(TestCredentialListModel)
#include "tst_credentiallistmodel.moc"
