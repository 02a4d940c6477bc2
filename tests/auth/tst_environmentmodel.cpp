/*
 * Tests the environment list model that Login exposes. It covers the five built-in rows and their
 * translated names when a catalogue is installed while the model is built, the plain host names
 * when none is, the role numbers and role names, how appended rows are announced to views, and
 * what atIndex returns for an index outside the rows. Each test builds its own model. Most tests
 * wrap the model in QAbstractItemModelTester, so every signal and query is checked against the
 * item-model contract while the test runs.
 */
#include "environmentmodel.h"
#include "orvexconfig.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

class TestEnvironmentModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a built-in row number with the display name the en_US catalogue gives it.
    void builtinRowsWithCatalogue_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("default") << 0 << "Talvoria US";
        QTest::newRow("us2") << 1 << "Talvoria US2";
        QTest::newRow("canada") << 2 << "Talvoria Canada";
        QTest::newRow("europe") << 3 << "Talvoria Europe";
        QTest::newRow("oceania") << 4 << "Talvoria Asia/Pacific (Oceania)";
    }

    void builtinRowsWithCatalogue()
    {
        QFETCH(int, row);
        QFETCH(QString, displayName);
        QTranslator translator;
        // The translator is removed right after the model is built, so the later data() calls run
        // with no catalogue installed. They still see translated names, which shows the names are
        // fixed at construction.
        QVERIFY(translator.load(QStringLiteral(":/translations/OrvexDesktop_en_US.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        EnvironmentModel model;
        QCoreApplication::removeTranslator(&translator);

        // QtTest reporting mode turns any contract breach the tester finds into a failure of this
        // test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 5);
        const QModelIndex index = model.index(row, 0);
        QCOMPARE(model.data(index, EnvironmentModel::DisplayNameRole).toString(), displayName);
        // The URL at each row equals the config host list at the same position, so the model keeps
        // the config order.
        QCOMPARE(model.data(index, EnvironmentModel::UrlRole).toString(), OrvexConfig::builtinHosts().at(row));
        const QVariant isProd = model.data(index, EnvironmentModel::IsProdRole);
        // Checks that the role gives a real bool variant, not a value such as an int or a string
        // that toBool would also accept.
        QCOMPARE(isProd.userType(), int(QMetaType::Bool));
        QCOMPARE(isProd.toBool(), true);

        // atIndex must agree with what data() returns role by role.
        const EnvRowItem item = model.atIndex(row);
        QCOMPARE(item.displayName, displayName);
        QCOMPARE(item.url, OrvexConfig::builtinHosts().at(row));
        QVERIFY(item.isProd);
    }

    void hostsShowWithoutCatalogue()
    {
        EnvironmentModel model;
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row, 0), EnvironmentModel::DisplayNameRole).toString();
        // With no catalogue, every display name falls back to the host itself.
        QCOMPARE(names, OrvexConfig::builtinHosts());
    }

    void roleNumbersAndNames()
    {
        EnvironmentModel model;
        // The custom roles start at Qt::UserRole + 1, and Qt::UserRole is 256.
        QCOMPARE(int(EnvironmentModel::DisplayNameRole), 257);
        QCOMPARE(int(EnvironmentModel::UrlRole), 258);
        QCOMPARE(int(EnvironmentModel::IsProdRole), 259);
        // IsProdRole has a number but no entry in roleNames, so it can only be read by number.
        const QHash<int, QByteArray> expected{{257, "displayName"}, {258, "url"}};
        QCOMPARE(model.roleNames(), expected);
        // Only the custom roles are served: Qt::DisplayRole, role 260 just past IsProdRole, and
        // row 5, which equals the row count, all give an invalid variant.
        QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(0, 0), 260).isValid());
        QVERIFY(!model.data(model.index(5, 0), EnvironmentModel::UrlRole).isValid());
    }

    void appendAnnouncesOneRow()
    {
        EnvironmentModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy aboutToInsert(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        // Two appends after the five built-in rows give seven rows in all.
        model.append(EnvRowItem{QStringLiteral("qa.talvoria.com"), QStringLiteral("qa.talvoria.com"), false});
        // A row with an empty URL, like the add row that Login puts last in QA mode.
        model.append(EnvRowItem{QStringLiteral("Add custom"), QString(), false});

        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(aboutToInsert.count(), 2);
        // The rowsInserted arguments are parent, first and last. The first append is announced as
        // rows 5 to 5, so it is a single row at the end.
        QCOMPARE(inserted.at(0).at(1).toInt(), 5);
        QCOMPARE(inserted.at(0).at(2).toInt(), 5);
        QCOMPARE(inserted.at(1).at(1).toInt(), 6);
        const QModelIndex custom = model.index(5, 0);
        QCOMPARE(model.data(custom, EnvironmentModel::UrlRole).toString(), QStringLiteral("qa.talvoria.com"));
        QCOMPARE(model.data(custom, EnvironmentModel::IsProdRole).toBool(), false);
        QCOMPARE(model.atIndex(6).displayName, QStringLiteral("Add custom"));
        QVERIFY(model.atIndex(6).url.isEmpty());
    }

    void atIndexOutsideGivesEmptyRow_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("before the first") << -1;
        // Five is one past the last built-in row.
        QTest::newRow("the row count") << 5;
        QTest::newRow("far beyond") << 1000;
    }

    void atIndexOutsideGivesEmptyRow()
    {
        QFETCH(int, index);
        EnvironmentModel model;
        // ignoreMessage hides the warning and also makes the test fail if atIndex never logs it
        // with this index.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Can't find environment with index = %1").arg(index)));
        const EnvRowItem item = model.atIndex(index);
        QVERIFY(item.displayName.isEmpty());
        QVERIFY(item.url.isEmpty());
        QVERIFY(!item.isProd);
    }
};

// Only a QCoreApplication is needed, because the model touches no GUI.
QTEST_GUILESS_MAIN(TestEnvironmentModel)
#include "tst_environmentmodel.moc"
