// The model generator as a build step: a schema it cannot honour stops the build with the
// line at fault, and a rerun leaves unchanged files alone so that nothing rebuilds.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The generator's path is fixed at compile time from the build directory, so the tool has to be
// built before this test runs.
const QString generator = QStringLiteral(QT_TESTCASE_BUILDDIR "/tools/oxmodelgen/oxmodelgen");

// Outcome of one generator run. exitCode stays -1 when a schema could not be written or the
// process did not finish, so any comparison with 0 or 1 fails.
struct Run
{
    int exitCode = -1;
    QString errors;
};

// Writes each schema text into its own file (test.schema, second.schema, ...) and runs the
// generator over them in that order.
Run generate(const QStringList &schemas, const QString &outDir)
{
    // The generator takes the output directory (outDir/out) first, then the schema files in the
    // order given.
    QStringList arguments{outDir + QStringLiteral("/out")};
    for (int i = 0; i < schemas.size(); ++i) {
        // Index 0 writes test.schema and every later index writes second.schema. The expected
        // error lines start with these file names, and each schema is passed at most two texts.
        const QString path = outDir + (i == 0 ? QStringLiteral("/test.schema") : QStringLiteral("/second.schema"));
        QFile file(path);
        // On a failed open or write, returning a default Run leaves exitCode at -1.
        if (!file.open(QIODevice::WriteOnly) || file.write(schemas.at(i).toUtf8()) < 0)
            return {};
        arguments.append(path);
    }
    QProcess process;
    process.start(generator, arguments);
    // A generator that runs longer than 30 seconds yields a default Run instead of blocking the
    // test.
    if (!process.waitForFinished(30000))
        return {};
    // Only standard error is kept, decoded in the local 8-bit encoding, because the tests check
    // error lines and the exit code.
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

// A single schema is written as test.schema, which is the name the error rows expect.
Run generate(const QString &schema, const QString &outDir)
{
    return generate(QStringList{schema}, outDir);
}

// A missing or unreadable output file gives an empty string, so contains and indexOf checks fail
// rather than the test stopping.
QString readOut(const QString &outDir, const QString &name)
{
    QFile file(outDir + QStringLiteral("/out/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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
                                      << "test.schema:3: error: member \"x\" of OXA declared twice";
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
        QTest::newRow("class without members") << "model OXA\n"
                                               << "test.schema:1: error: class OXA holds no member";
        QTest::newRow("unknown field set") << "model OXA\n    @use Common\n"
                                           << "test.schema:2: error: unknown field set Common";
        QTest::newRow("field set never used") << "fieldset Common\n    a QString\nmodel OXA\n    x QString\n"
                                              << "test.schema:1: error: field set Common is never used";
        QTest::newRow("field set twice") << "fieldset C\n    a QString\nfieldset C\n    b QString\n"
                                            "model OXA\n    @use C\n"
                                         << "test.schema:3: error: field set C declared twice";
        QTest::newRow("option in a field set") << "fieldset C\n    @no-factory\n    a QString\nmodel OXA\n    @use C\n"
                                               << "test.schema:2: error: a field set holds members only";
        // After splicing: the class's own key, or a second set, repeats one of the set's.
        QTest::newRow("set key repeated by the class")
            << "fieldset C\n    a QString\n    b qint32\nmodel OXA\n    @use C\n    b QString\n"
            << "test.schema:6: error: member \"b\" of OXA declared twice (first at ";
        QTest::newRow("set key repeated by another set")
            << "fieldset C\n    a QString\nfieldset D\n    a qint64\nmodel OXA\n    @use C\n    @use D\n"
            << "test.schema:4: error: member \"a\" of OXA declared twice";
        QTest::newRow("set used twice") << "fieldset C\n    a QString\nmodel OXA\n    @use C\n    @use C\n"
                                        << "test.schema:2: error: member \"a\" of OXA declared twice";
        // A map of model lists is refused with the same message as any unknown type.
        QTest::newRow("map of model lists") << "model OXA\n    x QMap<QList<OXA>>\n"
                                            << "test.schema:2: error: unknown type";
    }

    // Faults are reported with the file they are in, and a field set may live in another
    // file than the classes that use it.
    void readsSeveralFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Both schemas have faults, and both faults appear in one run's output, each tagged with
        // its own file.
        Run run = generate({"model OXA\n    @use Common\n", "model OXB\n    x Bogus\n"}, dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains("second.schema:2: error: unknown type"), qPrintable(run.errors));
        QVERIFY2(run.errors.contains("test.schema:2: error: unknown field set Common"), qPrintable(run.errors));

        // The field set now lives in the second file while the first file uses it, and the output
        // directory is reused from the failed run.
        run = generate(
            {"model OXA\n    @use Common\n    own qint64\n", "fieldset Common\n    id qint32\n    name QString\n"},
            dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors, QString());
        // The set's members stand where the class uses it, as the class's own.
        const QString source = readOut(dir.path(), "OXA.cpp");
        // The order id < name < own shows the set's members are spliced in set order at the @use
        // line, ahead of the class's own member.
        const int id = source.indexOf("assignJsonValue(&id,");
        const int name = source.indexOf("assignJsonValue(&name,");
        const int own = source.indexOf("assignJsonValue(&own,");
        QVERIFY(id >= 0 && id < name && name < own);
        // The schema names no base class, and the header derives OXA from OXObject.
        QVERIFY(readOut(dir.path(), "OXA.h").contains("class OXA : public OXObject"));
        // The key table in OXA.cpp lists the keys in the same spliced order, one row per member.
        QVERIFY(source.contains("{\"id\", \"qint32\", \"\"},\n    {\"name\", \"QString\", \"QString\"},\n"
                                "    {\"own\", \"qint64\", \"\"},\n"));
    }

    void rejectsWhatItCannotHonour()
    {
        QFETCH(QString, schema);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A fresh temporary directory per row keeps one row's output from satisfying another row's
        // existence check.
        const Run run = generate(schema, dir.path());
        QCOMPARE(run.exitCode, 1);
        // qPrintable(run.errors) shows the generator's full stderr when the expected line is
        // missing.
        QVERIFY2(run.errors.contains(error), qPrintable(run.errors));
        // Nothing is written from a schema with an error.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/OXModelTable.cpp"))));
    }

    void writesClassesAndTableOnce()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The schema carries a full-line comment and a trailing comment, which must be skipped.
        // OXA is @no-factory, so only OXB may enter the model table.
        const QString schema = QStringLiteral("# a comment\nmodel OXB\n    y QString  # trailing comment\n"
                                              "model OXA\n    @no-factory\n    x QList<OXB>\n    m QMap<OXObject>\n");
        Run run = generate(schema, dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors, QString());
        const QString out = dir.filePath(QStringLiteral("out"));
        // entryList sorts by name by default, so the expected list is in that order: one header
        // and source per class, plus the table.
        QStringList files = QDir(out).entryList(QDir::Files);
        QCOMPARE(files, (QStringList{"OXA.cpp", "OXA.h", "OXB.cpp", "OXB.h", "OXModelTable.cpp"}));
        QFile table(out + QStringLiteral("/OXModelTable.cpp"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QByteArray tableText = table.readAll();
        QVERIFY(tableText.contains("{\"OXB\", &make<OXB>, OXB::jsonKeys, OXB::jsonKeyCount}"));
        // No OXA text at all in the table: a @no-factory class is neither registered nor
        // referenced.
        QVERIFY(!tableText.contains("OXA"));
        // The size counts only factory classes, here OXB alone.
        QVERIFY(tableText.contains("modelTableSize = 1;"));

        // A rerun with the same schema touches no file.
        const QDateTime written = QFileInfo(out + QStringLiteral("/OXA.h")).lastModified();
        // The header's modification time is set back 100 seconds. If the rerun rewrote the file,
        // the time would jump to the present, so finding the back-dated time afterwards proves the
        // file was left alone.
        QFile header(out + QStringLiteral("/OXA.h"));
        // setFileTime works on an open file, hence the ReadWrite open with no write.
        QVERIFY(header.open(QIODevice::ReadWrite));
        QVERIFY(header.setFileTime(written.addSecs(-100), QFileDevice::FileModificationTime));
        header.close();
        run = generate(schema, dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QFileInfo(out + QStringLiteral("/OXA.h")).lastModified(), written.addSecs(-100));
    }
};

// A GUI-less test main is enough for a command-line tool. The moc include supplies the meta-object
// code for the class defined in this .cpp.
QTEST_GUILESS_MAIN(TestOXModelGen)
#include "tst_oxmodelgen.moc"
