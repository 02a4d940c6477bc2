// Every class the model factory knows, driven by one fixture (fixtures/models.json): for
// each class name, "input" is a JSON object holding every key of the class, "written" is
// what the model pattern says must come back from it (texts, lists, maps and nested
// models with content; scalars only where the class writes them whatever their flag), and
// "default", when present, is what a new object writes (else the empty object).

#include "OXModelFactory.h"
#include "OXObject.h"

#include "modeltestutil.h"

#include <QtTest>

#include <memory>

using namespace Orvex;
using ModelTest::compact;

namespace {

QJsonObject fixture()
{
    QFile file(QFINDTESTDATA("fixtures/models.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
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
        QStringList fixtureNames = fixture().keys();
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
        const QJsonObject all = fixture();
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
};

QTEST_GUILESS_MAIN(TestOXModelCatalogue)
#include "tst_oxmodelcatalogue.moc"
