// Every class the model factory knows, driven by one fixture file per group of classes
// (fixtures/models/*.json): for each class name, "input" is a JSON object holding every key
// of the class, "written" is what the model pattern says must come back from it (texts,
// lists, maps and nested models with content; scalars only where the class writes them
// whatever their flag), "default", when present, is what a new object writes (else the
// empty object), and "keys", where given, lists the class's JSON keys in processing order
// with the type name and element type name of each, as the class's own description gives
// them: integers and booleans are invisible in "written", so the key table is what holds
// their spelling and width.

#include "OXModelFactory.h"
#include "OXObject.h"

#include "modeltestutil.h"

#include <QtTest>

#include <memory>

using namespace Orvex;
using ModelTest::compact;

namespace {

struct Fixture
{
    QJsonObject classes;
    QStringList repeated; // classes found in more than one file
    QStringList files;
};

const Fixture &fixture()
{
    static const Fixture all = [] {
        Fixture f;
        const QDir dir(ModelTest::sourceFile(__FILE__, QStringLiteral("fixtures/models")));
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            f.files.append(name);
            const QJsonObject classes = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = classes.constBegin(); it != classes.constEnd(); ++it) {
                if (f.classes.contains(it.key()))
                    f.repeated.append(it.key());
                f.classes.insert(it.key(), it.value());
            }
        }
        return f;
    }();
    return all;
}

QString keyText(const OXModelKey &key)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(key.key), QLatin1String(key.type), QLatin1String(key.elementType))
        .trimmed();
}

} // namespace

class TestOXModelCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The factory knows exactly the classes of the fixture: a class added without its
    // fixture, or a fixture whose class vanished from the factory, fails here.
    void factoryKnowsExactlyTheFixtureClasses()
    {
        QVERIFY(fixture().files.size() > 1);
        QCOMPARE(fixture().repeated, QStringList());
        QStringList fixtureNames = fixture().classes.keys();
        QVERIFY(!fixtureNames.isEmpty());
        QStringList factoryNames = modelNames();
        fixtureNames.sort();
        factoryNames.sort();
        QCOMPARE(factoryNames, fixtureNames);
    }

    void everyClass_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("written");
        QTest::addColumn<QJsonObject>("defaultWritten");
        const QJsonObject all = fixture().classes;
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            const QJsonObject entry = it.value().toObject();
            QTest::newRow(qPrintable(it.key())) << it.key() << entry.value(QStringLiteral("input")).toObject()
                                                << entry.value(QStringLiteral("written")).toObject()
                                                << entry.value(QStringLiteral("default")).toObject();
        }
    }

    void everyClass()
    {
        QFETCH(QString, className);
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, written);
        QFETCH(QJsonObject, defaultWritten);

        std::unique_ptr<OXObject> model(createModel(className));
        QVERIFY(model != nullptr);
        QCOMPARE(model->rawJson, nullptr);
        QCOMPARE(model->toJsonObject(), defaultWritten);
        QVERIFY(!model->hasAnyValue());

        model->loadJsonObject(input);
        QCOMPARE(compact(model->toJsonObject()), compact(written));
        // A class has a value exactly when it writes more than a new object does.
        QCOMPARE(model->hasAnyValue(), written != defaultWritten);
        QCOMPARE(model->rawJson, nullptr);

        // The copy through JSON text, as receivers make it, keeps the written form.
        std::unique_ptr<OXObject> copy(createModel(className));
        QCOMPARE(copy->loadJson(model->toJsonText()), copy.get());
        QCOMPARE(compact(copy->toJsonObject()), compact(written));

        // The text form of the factory gives the same object.
        const QString text = QString::fromUtf8(QJsonDocument(input).toJson());
        std::unique_ptr<OXObject> fromText(static_cast<OXObject *>(createModel(text, className)));
        QVERIFY(fromText != nullptr);
        QCOMPARE(compact(fromText->toJsonObject()), compact(written));

        // Loading the input again over a loaded model leaves the same form: nothing merges,
        // and what is replaced is freed (the sanitizer build checks).
        model->loadJsonObject(input);
        QCOMPARE(compact(model->toJsonObject()), compact(written));
    }

    // The generated key table of every class that the fixture describes key by key: a
    // misspelt key, a 32-bit member that should be 64-bit, a member out of order or one
    // missing from the schema fails here, whatever the member's kind.
    void keyTables_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("expected");
        const QJsonObject all = fixture().classes;
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            const QJsonArray keys = it.value().toObject().value(QStringLiteral("keys")).toArray();
            if (keys.isEmpty())
                continue;
            QStringList expected;
            for (const QJsonValue &key : keys) {
                QStringList parts;
                for (const QJsonValue &part : key.toArray())
                    parts.append(part.toString());
                expected.append(parts.join(QLatin1Char(' ')).trimmed());
            }
            QTest::newRow(qPrintable(it.key())) << it.key() << expected;
        }
    }

    void keyTables()
    {
        QFETCH(QString, className);
        QFETCH(QStringList, expected);
        QStringList generated;
        for (const OXModelKey &key : modelKeys(className))
            generated.append(keyText(key));
        QCOMPARE(generated, expected);
    }

    void keyTableOfAnUnknownClassIsEmpty()
    {
        QVERIFY(modelKeys(QStringLiteral("OXObject")).isEmpty());
        QVERIFY(modelKeys(QStringLiteral("OXTerminalSessionRequest")).isEmpty());
        QVERIFY(!modelKeys(QStringLiteral("OXNote")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOXModelCatalogue)
#include "tst_oxmodelcatalogue.moc"
