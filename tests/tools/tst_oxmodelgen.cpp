// The model generator as a build step: a schema it cannot honour stops the build with the
// line at fault, and a rerun leaves unchanged files alone so that nothing rebuilds.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString generator = QStringLiteral(QT_TESTCASE_BUILDDIR "/tools/oxmodelgen/oxmodelgen");

struct Run
{
    int exitCode = -1;
    QString errors;
};

Run generate(const QString &schema, const QString &outDir)
{
    const QString schemaPath = outDir + QStringLiteral("/test.schema");
    QFile file(schemaPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(schema.toUtf8()) < 0)
        return {};
    file.close();
    QProcess process;
    process.start(generator, {schemaPath, outDir + QStringLiteral("/out")});
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class TestOXModelGen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rejectsWhatItCannotHonour_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown type") << "model OXA\n    x QVariant\n"
                                      << "test.schema:2: error: unknown type";
        QTest::newRow("unknown nested class") << "model OXA\n    x OXB\n"
                                              << "test.schema:2: error: unknown model class OXB";
        QTest::newRow("nested class outside the factory")
            << "model OXB\n    @no-factory\n    y QString\nmodel OXA\n    x QList<OXB>\n"
            << "test.schema:5: error: OXB is not in the factory";
        QTest::newRow("member twice") << "model OXA\n    x QString\n    x qint32\n"
                                      << "test.schema:3: error: member \"x\" declared twice";
        QTest::newRow("C++ keyword") << "model OXA\n    default QString\n"
                                     << "test.schema:2: error: the JSON key \"default\"";
        QTest::newRow("key with a dash") << "model OXA\n    a-b QString\n"
                                         << "test.schema:2: error: the JSON key \"a-b\"";
        QTest::newRow("unknown flag") << "model OXA\n    x QString often\n"
                                      << "test.schema:2: error: unknown flag \"often\"";
        QTest::newRow("always on a string") << "model OXA\n    x QString always\n"
                                            << "test.schema:2: error: \"always\" applies";
        QTest::newRow("capture into a string") << "model OXA\n    @capture keys into x\n    x QString\n"
                                               << "test.schema:1: error: extra keys are captured into a map member";
        QTest::newRow("unknown base") << "model OXA : OXB\n    x QString\n"
                                      << "test.schema:1: error: unknown base class OXB";
        QTest::newRow("class twice") << "model OXA\nmodel OXA\n"
                                     << "test.schema:2: error: class OXA declared twice";
        QTest::newRow("not an OX name") << "model Thing\n"
                                        << "test.schema:1: error: a model class is named OX";
        QTest::newRow("member outside a class") << "    x QString\n"
                                                << "test.schema:1: error: member outside a model";
        QTest::newRow("unknown option") << "model OXA\n    @sometimes\n"
                                        << "test.schema:2: error: unknown or malformed option";
    }

    void rejectsWhatItCannotHonour()
    {
        QFETCH(QString, schema);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run run = generate(schema, dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(error), qPrintable(run.errors));
        // Nothing is written from a schema with an error.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/OXModelTable.cpp"))));
    }

    void writesClassesAndTableOnce()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString schema = QStringLiteral("# a comment\nmodel OXB\n    y QString  # trailing comment\n"
                                              "model OXA\n    @no-factory\n    x QList<OXB>\n    m QMap<OXObject>\n");
        Run run = generate(schema, dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors, QString());
        const QString out = dir.filePath(QStringLiteral("out"));
        QStringList files = QDir(out).entryList(QDir::Files);
        QCOMPARE(files, (QStringList{"OXA.cpp", "OXA.h", "OXB.cpp", "OXB.h", "OXModelTable.cpp"}));
        QFile table(out + QStringLiteral("/OXModelTable.cpp"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QByteArray tableText = table.readAll();
        QVERIFY(tableText.contains("{\"OXB\", &make<OXB>}"));
        QVERIFY(!tableText.contains("OXA"));
        QVERIFY(tableText.contains("modelTableSize = 1;"));

        // A rerun with the same schema touches no file.
        const QDateTime written = QFileInfo(out + QStringLiteral("/OXA.h")).lastModified();
        QFile header(out + QStringLiteral("/OXA.h"));
        QVERIFY(header.open(QIODevice::ReadWrite));
        QVERIFY(header.setFileTime(written.addSecs(-100), QFileDevice::FileModificationTime));
        header.close();
        run = generate(schema, dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QFileInfo(out + QStringLiteral("/OXA.h")).lastModified(), written.addSecs(-100));
    }
};

QTEST_GUILESS_MAIN(TestOXModelGen)
#include "tst_oxmodelgen.moc"
