/*
 * Checks that the model factory's lookups agree on which class names it knows, and that a name
 * matches only when spelt exactly. Also checks that the text form of createModel loads JSON into
 * the new object and that a new OXDevice starts with allocated but empty members. The table names
 * must be distinct, must start with "OX" and must each create an object that holds no raw JSON.
 */
#include "OXDevice.h"
#include "OXModelFactory.h"
#include "OXUser.h"

#include <QtTest>

#include <memory>

using namespace Orvex;

class TestOXModelFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Matching is exact: case, a trailing blank or a namespace prefix make the name unknown, as do
    // the base class, OXTerminalSessionRequest, and empty or null names.
    void createsByExactName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("device") << "OXDevice" << true;
        QTest::newRow("lower case") << "oxdevice" << false;
        QTest::newRow("trailing blank") << "OXDevice " << false;
        QTest::newRow("with namespace") << "Orvex::OXDevice" << false;
        QTest::newRow("base class") << "OXObject" << false;
        QTest::newRow("built, never created by name") << "OXTerminalSessionRequest" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << QString() << false;
    }

    void createsByExactName()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        // An unknown name gives nullptr; the unique_ptr owns whatever is created.
        std::unique_ptr<OXObject> model(createModel(name));
        // createModel, isModelName and modelNames must give the same answer for every row.
        QCOMPARE(model != nullptr, known);
        QCOMPARE(isModelName(name), known);
        QCOMPARE(modelNames().contains(name), known);
    }

    void deviceHasDefaults()
    {
        std::unique_ptr<OXObject> model(createModel(QStringLiteral("OXDevice")));
        auto *device = dynamic_cast<OXDevice *>(model.get());
        QVERIFY(device != nullptr);
        QCOMPARE(device->rawJson, nullptr);
        QCOMPARE(device->id, 0);
        // Strings start as allocated empty strings, never as null pointers.
        QVERIFY(device->displayName != nullptr && device->displayName->isEmpty());
        QVERIFY(device->maintenance != nullptr);
        QVERIFY(!device->hasAnyValue());
    }

    void tableNamesAreDistinct()
    {
        const QStringList names = modelNames();
        // modelTableSize must equal the number of names, and the set removes duplicates, so equal
        // sizes mean every name is distinct.
        QCOMPARE(int(modelTableSize), names.size());
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString &name : names) {
            QVERIFY2(name.startsWith(QLatin1String("OX")), qPrintable(name));
            std::unique_ptr<OXObject> model(createModel(name));
            QVERIFY2(model != nullptr, qPrintable(name));
            QCOMPARE(model->rawJson, nullptr);
        }
    }

    void textFormLoadsTheModel()
    {
        // The text form returns void*, so the caller casts it to the class it named.
        void *created = createModel(QStringLiteral(R"({"id": 7, "userType": "TECHNICIAN"})"), QStringLiteral("OXUser"));
        std::unique_ptr<OXObject> model(static_cast<OXObject *>(created));
        auto *user = dynamic_cast<OXUser *>(model.get());
        QVERIFY(user != nullptr);
        QCOMPARE(user->id, 7);
        QCOMPARE(*user->userType, QStringLiteral("TECHNICIAN"));

        // Text that is not a JSON object loads like an empty one.
        std::unique_ptr<OXObject> empty(
            static_cast<OXObject *>(createModel(QStringLiteral("[1]"), QStringLiteral("OXUser"))));
        // An array loads like an empty object, so the object exists but holds no value.
        QVERIFY(empty != nullptr);
        QVERIFY(!empty->hasAnyValue());
    }

    void textFormGivesEmptyStringForQString_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("QString") << "QString";
        // A name that only begins with "QString" must also give an empty QString; the quoted JSON
        // text is not read into it.
        QTest::newRow("prefix") << "QStringList";
    }

    void textFormGivesEmptyStringForQString()
    {
        QFETCH(QString, name);
        std::unique_ptr<QString> text(static_cast<QString *>(createModel(QStringLiteral(R"("not read")"), name)));
        QVERIFY(text != nullptr);
        QVERIFY(text->isEmpty());
    }

    void textFormWithUnknownNameCreatesNothing()
    {
        // With valid text, unknown names and names that are never created still give nullptr, so
        // nothing is allocated.
        QCOMPARE(createModel(QStringLiteral("{}"), QStringLiteral("OXNoSuchClass")), nullptr);
        QCOMPARE(createModel(QStringLiteral("{}"), QStringLiteral("OXObject")), nullptr);
        QCOMPARE(createModel(QStringLiteral("{}"), QStringLiteral("OXTerminalSessionRequest")), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestOXModelFactory)
#include "tst_oxmodelfactory.moc"
