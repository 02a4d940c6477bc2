/*
 * Checks the base model holder OXObject. Its rawJson pointer stays null until loadJsonObject
 * stores a whole object, and loadJson parses text into a new holder while leaving the receiver
 * alone. toJsonObject hands out a detached copy and toJsonText writes compact text. A bare holder
 * never reports a value, and deleting a subclass through an OXObject pointer runs the subclass
 * destructor.
 */
#include "OXObject.h"

#include "modeltestutil.h"

#include <QtTest>

#include <memory>

using namespace Orvex;
using ModelTest::compact;

class TestOXObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newObjectIsEmpty()
    {
        OXObject object;
        // A fresh holder allocates nothing: the pointer is null, not an empty object.
        QCOMPARE(object.rawJson, nullptr);
        QCOMPARE(object.toJsonObject(), QJsonObject());
        // No raw content: a null text, not "{}".
        QVERIFY(object.toJsonText().isNull());
        QVERIFY(!object.hasAnyValue());
    }

    // Every text that is not a JSON object, including an empty one, yields a holder that writes
    // "{}". A valid object comes back with its keys sorted ("a" before "b"), as QJsonObject keeps
    // them.
    void loadJsonAnswersNewHolder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("object") << R"({"b":[1,2],"a":"x"})"
                                << R"({"a":"x","b":[1,2]})";
        QTest::newRow("empty object") << "{}"
                                      << "{}";
        QTest::newRow("invalid") << "{nope"
                                 << "{}";
        QTest::newRow("top-level array") << R"([{"a":1}])"
                                         << "{}";
        QTest::newRow("empty text") << ""
                                    << "{}";
    }

    void loadJsonAnswersNewHolder()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        OXObject receiver;
        receiver.loadJsonObject(ModelTest::object(QStringLiteral(R"({"kept":true})")));
        // The receiver's pointer is kept so the test can show that loadJson neither swaps nor
        // frees it.
        QJsonObject *const held = receiver.rawJson;
        // The caller owns the holder that loadJson returns, hence the unique_ptr.
        std::unique_ptr<OXObject> loaded(receiver.loadJson(text));
        QVERIFY(loaded != nullptr);
        QVERIFY(loaded.get() != &receiver);
        QCOMPARE(loaded->toJsonText(), expected);
        // Even the "object" row reports no value, because raw content alone never counts as one.
        QVERIFY(!loaded->hasAnyValue());
        // The receiver is not touched.
        QCOMPARE(receiver.rawJson, held);
        QCOMPARE(compact(receiver.toJsonObject()), QStringLiteral(R"({"kept":true})"));

        // A receiver that never held anything still gets a holder with the same text, and its own
        // pointer stays null.
        OXObject empty;
        std::unique_ptr<OXObject> fromEmpty(empty.loadJson(text));
        QCOMPARE(empty.rawJson, nullptr);
        QCOMPARE(fromEmpty->toJsonText(), expected);
    }

    void loadJsonObjectReplacesWhole()
    {
        OXObject holder;
        holder.loadJsonObject(ModelTest::object(QStringLiteral(R"({"a":1,"b":2})")));
        holder.loadJsonObject(ModelTest::object(QStringLiteral(R"({"c":3})")));
        QCOMPARE(holder.toJsonText(), QStringLiteral(R"({"c":3})"));
        // Loading an empty object still allocates one, so the text is "{}" here rather than the
        // null text of a fresh holder.
        holder.loadJsonObject(QJsonObject());
        QVERIFY(holder.rawJson != nullptr);
        QCOMPARE(holder.toJsonText(), QStringLiteral("{}"));
        QVERIFY(!holder.hasAnyValue());
    }

    void toJsonObjectIsACopy()
    {
        OXObject holder;
        holder.loadJsonObject(ModelTest::object(QStringLiteral(R"({"a":1})")));
        QJsonObject copy = holder.toJsonObject();
        copy.insert(QStringLiteral("b"), 2);
        // The insert into the copy leaves the holder's own object as it was.
        QCOMPARE(holder.toJsonText(), QStringLiteral(R"({"a":1})"));
    }

    void textIsCompact()
    {
        OXObject holder;
        holder.loadJsonObject(ModelTest::object(QStringLiteral(R"({"a": {"b": [1, "x y"]}, "c": "\u00e9"})")));
        const QString text = holder.toJsonText();
        // Whitespace between tokens goes, while the escaped é is written as the character itself.
        QCOMPARE(text, QString::fromUtf8(R"({"a":{"b":[1,"x y"]},"c":"é"})"));
        QVERIFY(!text.contains(QLatin1Char('\n')));
    }

    // The factory and the helpers own models only as OXObject pointers: deleting one must
    // reach the destructor of its own class, with or without raw content. What the base
    // itself holds is freed there too, which the sanitized build checks for leaks.
    void deletedThroughBasePointer_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("raw content") << R"({"a":[1,2,3]})";
        QTest::newRow("nothing held") << QString();
    }

    void deletedThroughBasePointer()
    {
        QFETCH(QString, raw);
        // Derived counts its destruction through a reference, so the count is still readable after
        // the object is gone.
        struct Derived : OXObject
        {
            explicit Derived(int &t_destroyed)
                : destroyed(t_destroyed)
            {}
            ~Derived() override { ++destroyed; }
            int &destroyed;
        };
        int destroyed = 0;
        OXObject *holder = new Derived(destroyed);
        if (!raw.isNull())
            holder->loadJsonObject(ModelTest::object(raw));
        // Raw content exists only on rows that loaded some.
        QCOMPARE(holder->rawJson != nullptr, !raw.isNull());
        delete holder;
        // Exactly one call shows that the virtual destructor dispatched to Derived.
        QCOMPARE(destroyed, 1);
    }
};

QTEST_GUILESS_MAIN(TestOXObject)
#include "tst_oxobject.moc"
