/*
 * Exercises the free functions that move values between JSON and model members chosen by a type
 * name and an element type name. assignJsonValue reads one JSON value into the member at an
 * address. putJsonValue, putJsonArray and putJsonMap write single values, lists and maps under a
 * key, and a separate set merges, writes and deletes maps of text lists. Members, built on
 * HelperMembers, seeds every member with a recognisable old value. A case passes one member's
 * address with the type names, then describe turns that member into text to compare with the row;
 * addRows and addWrittenForms fill the shared data tables.
 */
#include "OXHelpers.h"
#include "OXLink.h"
#include "OXNote.h"
#include "OXObject.h"

#include "helpermembers.h"
#include "modeltestutil.h"

#include <QtTest>

#include <limits>
#include <typeinfo>

using namespace Orvex;
using ModelTest::compact;

namespace {

// Gives a model's kind followed by its compact JSON: OXNote or OXLink for those classes, raw for a
// plain OXObject, model for any other subclass, and null for a null pointer.
QString describeModel(const OXObject *model)
{
    if (model == nullptr)
        return QStringLiteral("null");
    QString kind = QStringLiteral("raw");
    // The two named classes are tested first; the typeid check only separates a plain OXObject
    // from the remaining subclasses.
    if (dynamic_cast<const OXNote *>(model) != nullptr)
        kind = QStringLiteral("OXNote");
    else if (dynamic_cast<const OXLink *>(model) != nullptr)
        kind = QStringLiteral("OXLink");
    else if (typeid(*model) != typeid(OXObject))
        kind = QStringLiteral("model");
    return kind + QLatin1Char(' ') + compact(model->toJsonObject());
}

// Date-times print in ISO form with milliseconds, so a value read without them shows .000; an
// invalid one prints as invalid.
QString describeDateTime(const QDateTime *value)
{
    if (value == nullptr)
        return QStringLiteral("null");
    return value->isValid() ? value->toString(Qt::ISODateWithMs) : QStringLiteral("invalid");
}

QString describeDate(const QDate *value)
{
    if (value == nullptr)
        return QStringLiteral("null");
    return value->isValid() ? value->toString(Qt::ISODate) : QStringLiteral("invalid");
}

// Bytes print through Latin-1, where each byte maps to exactly one character.
QString describeBytes(const QByteArray *value)
{
    return value == nullptr ? QStringLiteral("null") : QStringLiteral("bytes:") + QString::fromLatin1(*value);
}

QString quoted(const QString *text)
{
    return text == nullptr ? QStringLiteral("null") : QLatin1Char('"') + *text + QLatin1Char('"');
}

// Describes each element and joins them in brackets; T is deduced from the list, which selects the
// matching overload of number or of the pointer adapters below when one is passed by name.
template <typename T>
QString joined(const QList<T> &items, QString (*describe)(const T &))
{
    QStringList parts;
    for (const T &item : items)
        parts.append(describe(item));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The map form lists key=value pairs in QMap's ascending key order, inside braces.
template <typename T>
QString joined(const QMap<QString, T> &items, QString (*describe)(const T &))
{
    QStringList parts;
    for (auto it = items.constBegin(); it != items.constEnd(); ++it)
        parts.append(it.key() + QLatin1Char('=') + describe(it.value()));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Overloads that take const references, so that they fit the describer signature joined expects.
QString number(const bool &v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString number(const qint32 &v)
{
    return QString::number(v);
}
QString number(const qint64 &v)
{
    return QString::number(v);
}
QString number(const float &v)
{
    return QString::number(double(v));
}
QString number(const double &v)
{
    return QString::number(v);
}
// Adapters whose parameter is a reference to a pointer, the element type of the lists and maps of
// strings, dates, bytes and models.
QString text(QString *const &v)
{
    return quoted(v);
}
QString dateTime(QDateTime *const &v)
{
    return describeDateTime(v);
}
QString date(QDate *const &v)
{
    return describeDate(v);
}
QString bytes(QByteArray *const &v)
{
    return describeBytes(v);
}
QString model(OXObject *const &v)
{
    return describeModel(v);
}

// A plain OXObject loaded from JSON text; the caller owns it.
OXObject *rawHolder(const QString &json)
{
    auto *holder = new OXObject;
    holder->loadJsonObject(ModelTest::object(json));
    return holder;
}

// The helpers' members, each holding a recognisable old value so that a row can tell
// "unchanged" from "emptied" or "replaced".
struct Members : HelperMembers
{
    // HelperMembers is built before this member, so str already points at its string; the address
    // kept here later shows whether a load replaced that string.
    QString *const originalStr = str;

    // modelType chooses the starting model: an OXNote with text "old" for "OXNote", otherwise a
    // raw holder of {"old":1}.
    explicit Members(const QString &modelType = QString())
    {
        const QString old = QStringLiteral("old");
        const QDateTime oldDateTime(QDate(2000, 1, 2), QTime(3, 4, 5), Qt::UTC);
        const QDate oldDate(2000, 1, 2);
        // The old values are true, 99, 9.5, "old", and 2000-01-02 03:04:05 UTC; rows that leave a
        // member alone expect these back.
        b = true;
        i32 = 99;
        i64 = 99;
        f = 9.5f;
        d = 9.5;
        *str = old;
        dateTimeValue = new QDateTime(oldDateTime);
        dateValue = new QDate(oldDate);
        bytesValue = new QByteArray("old");
        // A member of a known class starts with an object of that class.
        if (modelType == QLatin1String("OXNote")) {
            auto *note = new OXNote;
            note->setText(new QString(old));
            modelValue = note;
        } else {
            modelValue = rawHolder(QStringLiteral("{\"old\":1}"));
        }

        *boolList = {true};
        *int32List = {99};
        *int64List = {99};
        *floatList = {9.5f};
        *doubleList = {9.5};
        *stringList = {new QString(old)};
        *dateList = {new QDate(oldDate)};
        *dateTimeList = {new QDateTime(oldDateTime)};
        *bytesList = {new QByteArray("old")};
        *modelList = {rawHolder(QStringLiteral("{\"old\":1}"))};

        // Each map starts with a single entry under the key "old", so a map that is replaced
        // rather than merged loses it.
        boolMap->insert(old, true);
        int32Map->insert(old, 99);
        int64Map->insert(old, 99);
        floatMap->insert(old, 9.5f);
        doubleMap->insert(old, 9.5);
        stringMap->insert(old, new QString(old));
        dateMap->insert(old, new QDate(oldDate));
        dateTimeMap->insert(old, new QDateTime(oldDateTime));
        bytesMap->insert(old, new QByteArray("old"));
        modelMap->insert(old, rawHolder(QStringLiteral("{\"old\":1}")));
    }

    // Names starting with OX describe modelValue; any unmatched name falls through to i32, so a
    // row with an unknown name such as Bool expects 99.
    QString describe(const QString &type, const QString &element) const
    {
        if (type == QLatin1String("bool"))
            return number(b);
        if (type == QLatin1String("qint64"))
            return number(i64);
        if (type == QLatin1String("float"))
            return number(f);
        if (type == QLatin1String("double"))
            return number(d);
        if (type == QLatin1String("QString"))
            return quoted(str);
        if (type == QLatin1String("QDateTime"))
            return describeDateTime(dateTimeValue);
        if (type == QLatin1String("QDate"))
            return describeDate(dateValue);
        if (type == QLatin1String("QByteArray"))
            return describeBytes(bytesValue);
        if (type.startsWith(QLatin1String("OX")))
            return describeModel(modelValue);
        if (type == QLatin1String("QList"))
            return describeList(element);
        if (type == QLatin1String("QMap"))
            return describeMap(element);
        return number(i32);
    }

    // Any element name not matched here describes modelList, so an OX class and an unknown element
    // such as QVariant both show the model list.
    QString describeList(const QString &element) const
    {
        if (element == QLatin1String("bool"))
            return joined(*boolList, number);
        if (element == QLatin1String("qint32"))
            return joined(*int32List, number);
        if (element == QLatin1String("qint64"))
            return joined(*int64List, number);
        if (element == QLatin1String("float"))
            return joined(*floatList, number);
        if (element == QLatin1String("double"))
            return joined(*doubleList, number);
        if (element == QLatin1String("QString"))
            return joined(*stringList, text);
        if (element == QLatin1String("QDate"))
            return joined(*dateList, date);
        if (element == QLatin1String("QDateTime"))
            return joined(*dateTimeList, dateTime);
        if (element == QLatin1String("QByteArray"))
            return joined(*bytesList, bytes);
        return joined(*modelList, model);
    }

    // The same dispatch for maps; unmatched element names show modelMap.
    QString describeMap(const QString &element) const
    {
        if (element == QLatin1String("bool"))
            return joined(*boolMap, number);
        if (element == QLatin1String("qint32"))
            return joined(*int32Map, number);
        if (element == QLatin1String("qint64"))
            return joined(*int64Map, number);
        if (element == QLatin1String("float"))
            return joined(*floatMap, number);
        if (element == QLatin1String("double"))
            return joined(*doubleMap, number);
        if (element == QLatin1String("QString"))
            return joined(*stringMap, text);
        if (element == QLatin1String("QDate"))
            return joined(*dateMap, date);
        if (element == QLatin1String("QDateTime"))
            return joined(*dateTimeMap, dateTime);
        if (element == QLatin1String("QByteArray"))
            return joined(*bytesMap, bytes);
        return joined(*modelMap, model);
    }
};

// One row of the reading tables: the type name, the element type name, the JSON text, and the
// description expected afterwards.
struct Row
{
    const char *type;
    const char *element;
    const char *json;
    const char *expected;
};

// Row names join type, element and JSON, so rows that differ only in their input stay
// distinguishable in the output.
void addRows(std::initializer_list<Row> rows)
{
    for (const Row &row : rows) {
        QTest::addRow("%s/%s <- %s", row.type, row.element, row.json)
            << QString::fromLatin1(row.type) << QString::fromLatin1(row.element) << QString::fromUtf8(row.json)
            << QString::fromUtf8(row.expected);
    }
}

// The written form of every member's old value under the key "k": alone, as the element
// of a list and as the element of a map. Names the writers do not know write nothing, or
// an empty container.
void addWrittenForms()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("map");
    // Each form gives a row name, the type name to write, and the expected compact output for a
    // single value, a one-item list and a one-entry map.
    struct Form
    {
        const char *name;
        const char *type;
        const char *value;
        const char *list;
        const char *map;
    };
    // The expected forms follow from the old values in Members; the date-time is written with a Z
    // suffix and no milliseconds, and the raw holder as its {"old":1}.
    const Form forms[] = {
        {"bool", "bool", R"({"k":true})", R"({"k":[true]})", R"({"k":{"old":true}})"},
        {"qint32", "qint32", R"({"k":99})", R"({"k":[99]})", R"({"k":{"old":99}})"},
        {"qint64", "qint64", R"({"k":99})", R"({"k":[99]})", R"({"k":{"old":99}})"},
        {"float", "float", R"({"k":9.5})", R"({"k":[9.5]})", R"({"k":{"old":9.5}})"},
        {"double", "double", R"({"k":9.5})", R"({"k":[9.5]})", R"({"k":{"old":9.5}})"},
        {"QString", "QString", R"({"k":"old"})", R"({"k":["old"]})", R"({"k":{"old":"old"}})"},
        {"QDateTime", "QDateTime", R"({"k":"2000-01-02T03:04:05Z"})", R"({"k":["2000-01-02T03:04:05Z"]})",
         R"({"k":{"old":"2000-01-02T03:04:05Z"}})"},
        {"QDate", "QDate", R"({"k":"2000-01-02"})", R"({"k":["2000-01-02"]})", R"({"k":{"old":"2000-01-02"}})"},
        {"QByteArray", "QByteArray", R"({"k":"b2xk"})", R"({"k":["b2xk"]})", R"({"k":{"old":"b2xk"}})"},
        {"raw model", "OXObject", R"({"k":{"old":1}})", R"({"k":[{"old":1}]})", R"({"k":{"old":{"old":1}}})"},
        {"unknown name", "int", "{}", R"({"k":[]})", R"({"k":{}})"},
        {"case differs", "qstring", "{}", R"({"k":[]})", R"({"k":{}})"},
        {"unknown element", "QVariant", "{}", R"({"k":[]})", R"({"k":{}})"},
    };
    for (const Form &form : forms) {
        QTest::newRow(form.name) << QString::fromLatin1(form.type) << QString::fromLatin1(form.value)
                                 << QString::fromLatin1(form.list) << QString::fromLatin1(form.map);
    }
}

// The description of a number or a boolean read into a raw holder: a string wrapper with an empty
// value, so the number itself is not kept.
const char *const wrappedEmpty = R"(raw {"model_type":"string","value":""})";

} // namespace

class TestOXHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // How one JSON value of each kind lands in a member of each type name.
    void assignJsonValue_data()
    {
        // The JSON column is text for ModelTest::value; the expected column is compared with
        // members.describe for the same names.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // A bool takes only JSON booleans. qint32 drops fractions and out-of-range numbers to 0,
        // while qint64 rounds, reads numeric text and booleans, and keeps 9007199254740993, one
        // above 2^53, exact. undefined leaves the old value. A string member empties on any
        // non-string. Date and byte members become null on null. A known model class keeps its old
        // object when given a non-object.
        addRows({
            {"bool", "", "true", "true"},
            {"bool", "", "false", "false"},
            {"bool", "", "1", "false"},
            {"bool", "", R"("true")", "false"},
            {"bool", "", "null", "false"},
            {"bool", "", "undefined", "true"},
            {"qint32", "", "12", "12"},
            {"qint32", "", "-7", "-7"},
            {"qint32", "", "2.5", "0"},
            {"qint32", "", "2147483647", "2147483647"},
            {"qint32", "", "-2147483648", "-2147483648"},
            {"qint32", "", "2147483648", "0"},
            {"qint32", "", "1e300", "0"},
            {"qint32", "", R"("12")", "0"},
            {"qint32", "", "true", "0"},
            {"qint32", "", "null", "0"},
            {"qint32", "", "[1]", "0"},
            {"qint32", "", "undefined", "99"},
            {"qint64", "", "12", "12"},
            {"qint64", "", "9007199254740993", "9007199254740993"},
            // Qt's rounding: halves go up, so -2.5 gives -2, not away from zero.
            {"qint64", "", "2.5", "3"},
            {"qint64", "", "-2.5", "-2"},
            {"qint64", "", "-9223372036854775808", "-9223372036854775808"},
            // Outside 64 bits a number reads 0, as it does for 32 bits.
            {"qint64", "", "9223372036854775808", "0"},
            {"qint64", "", "1e300", "0"},
            {"qint64", "", "-1e300", "0"},
            {"qint64", "", R"("99999999999999999999")", "0"},
            {"qint64", "", R"("12")", "12"},
            {"qint64", "", R"("12a")", "0"},
            {"qint64", "", "true", "1"},
            {"qint64", "", "false", "0"},
            {"qint64", "", "null", "0"},
            {"qint64", "", R"({"a":1})", "0"},
            {"qint64", "", "undefined", "99"},
            {"float", "", "2.5", "2.5"},
            {"float", "", R"("2.5")", "0"},
            {"float", "", "null", "0"},
            {"double", "", "2.25", "2.25"},
            {"double", "", "true", "0"},
            {"double", "", "null", "0"},
            {"QString", "QString", R"("abc")", R"("abc")"},
            {"QString", "QString", R"("")", R"("")"},
            {"QString", "QString", "12", R"("")"},
            {"QString", "QString", "true", R"("")"},
            {"QString", "QString", "null", R"("")"},
            {"QString", "QString", R"(["a"])", R"("")"},
            {"QString", "QString", R"({"a":"b"})", R"("")"},
            {"QString", "QString", "undefined", R"("old")"},
            {"QDateTime", "QDateTime", R"("2024-05-06T07:08:09.123Z")", "2024-05-06T07:08:09.123Z"},
            {"QDateTime", "QDateTime", R"("2024-05-06T07:08:09+02:00")", "2024-05-06T07:08:09.000+02:00"},
            {"QDateTime", "QDateTime", R"("not a date")", "invalid"},
            {"QDateTime", "QDateTime", "12", "invalid"},
            {"QDateTime", "QDateTime", "null", "null"},
            {"QDateTime", "QDateTime", "undefined", "2000-01-02T03:04:05.000Z"},
            {"QDate", "QDate", R"("2024-05-06")", "2024-05-06"},
            {"QDate", "QDate", R"("06.05.2024")", "invalid"},
            {"QDate", "QDate", "null", "null"},
            {"QByteArray", "QByteArray", R"("aGVsbG8=")", "bytes:hello"},
            {"QByteArray", "QByteArray", "12", "bytes:"},
            {"QByteArray", "QByteArray", "null", "null"},
            // Raw holders: objects kept as they came, arrays and scalars wrapped.
            {"OXObject", "OXObject", R"({"a":1})", R"(raw {"a":1})"},
            {"OXObject", "OXObject", "{}", "raw {}"},
            {"OXObject", "OXObject", R"([1,"x"])", R"(raw {"model_type":"array","value":[1,"x"]})"},
            {"OXObject", "OXObject", R"("abc")", R"(raw {"model_type":"string","value":"abc"})"},
            {"OXObject", "OXObject", "12", wrappedEmpty},
            {"OXObject", "OXObject", "true", wrappedEmpty},
            {"OXObject", "OXObject", "null", R"(raw {"old":1})"},
            {"OXObject", "OXObject", "undefined", R"(raw {"old":1})"},
            {"OXNoSuchClass", "OXNoSuchClass", R"({"a":1})", R"(raw {"a":1})"},
            {"OXNoSuchClass", "OXNoSuchClass", "[]", R"(raw {"model_type":"array","value":[]})"},
            // The class comes from the element type name.
            {"OXObject", "OXLink", R"({"url":"u","x":1})", R"(OXLink {"url":"u"})"},
            // A member of a known class keeps an object of that class.
            {"OXNote", "OXNote", R"({"text":"new","other":1})", R"(OXNote {"text":"new"})"},
            {"OXNote", "OXNote", "{}", "OXNote {}"},
            {"OXNote", "OXNote", "[1]", R"(OXNote {"text":"old"})"},
            {"OXNote", "OXNote", R"("abc")", R"(OXNote {"text":"old"})"},
            {"OXNote", "OXNote", "12", R"(OXNote {"text":"old"})"},
            {"OXNote", "OXNote", "false", R"(OXNote {"text":"old"})"},
            {"OXNote", "OXNote", "null", R"(OXNote {"text":"old"})"},
            // Containers take only their own JSON kind and need an element type.
            {"QList", "QString", R"({"a":"b"})", R"(["old"])"},
            {"QList", "QString", R"("a")", R"(["old"])"},
            {"QList", "QString", "null", R"(["old"])"},
            {"QList", "", R"(["a"])", R"([raw {"old":1}])"},
            {"QMap", "QString", R"(["a"])", R"({old="old"})"},
            {"QMap", "QString", "null", R"({old="old"})"},
            {"QMap", "", R"({"a":"b"})", R"({old=raw {"old":1}})"},
            // Names are exact and case-sensitive; unknown names change nothing.
            {"Bool", "", "true", "99"},
            {"qint32 ", "", "12", "99"},
            {"int", "", "12", "99"},
            {"ox", "", "12", "99"},
        });
    }

    void assignJsonValue()
    {
        QFETCH(QString, type);
        QFETCH(QString, element);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // Built with the element name, so OXNote rows start from an OXNote model and the others
        // from a raw holder.
        Members members(element);
        // address picks the member that the two names select.
        Orvex::assignJsonValue(members.address(type, element), ModelTest::value(json), type, element);
        QCOMPARE(members.describe(type, element), expected);
        // A string member is filled in place, never replaced.
        QCOMPARE(members.str, members.originalStr);
    }

    // Values that JSON text cannot carry but a QJsonValue can.
    void nonFiniteNumbersReadZero_data()
    {
        QTest::addColumn<double>("number");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }

    // Infinity and NaN read as 0 in both the 64-bit and the 32-bit member.
    void nonFiniteNumbersReadZero()
    {
        QFETCH(double, number);
        // Starting at 99 shows that a 0 was actually stored, not that the member was left alone.
        qint64 wide = 99;
        Orvex::assignJsonValue(&wide, QJsonValue(number), QStringLiteral("qint64"), QString());
        QCOMPARE(wide, qint64(0));
        qint32 narrow = 99;
        Orvex::assignJsonValue(&narrow, QJsonValue(number), QStringLiteral("qint32"), QString());
        QCOMPARE(narrow, 0);
    }

    // The ends of the 64-bit range, read as a single member, a list element and a map
    // value, and written back: a whole number within the range is exact even where its
    // double form is not (from 2^63 - 512 up, the double rounds to 2^63).
    void int64Limits_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("INT64_MAX") << "9223372036854775807" << std::numeric_limits<qint64>::max();
        QTest::newRow("lowest rounding to 2^63") << "9223372036854775296" << qint64(9223372036854775296LL);
        QTest::newRow("INT64_MIN") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
        QTest::newRow("2^63") << "9223372036854775808" << qint64(0);
        // With a decimal point the text is parsed as a double, which rounds to 2^63, out of range,
        // so it reads 0 like the row above.
        QTest::newRow("2^63 as a fraction") << "9223372036854775807.0" << qint64(0);
        // Qt's parser reads the whole numbers just below the minimum (down to -2^63 - 1024)
        // as their nearest double, -2^63, and keeps that as the integer -2^63 before any
        // model sees it: -2^63 - 1 arrives as the minimum itself.
        QTest::newRow("-2^63-1") << "-9223372036854775809" << std::numeric_limits<qint64>::min();
        // This is -2^63 - 2048, the next double below -2^63, already outside the range, so it
        // reads 0.
        QTest::newRow("next double below -2^63") << "-9223372036854777856" << qint64(0);
        // -1e19 lies beyond -2^63, about -9.22e18, and reads 0.
        QTest::newRow("-1e19") << "-1e19" << qint64(0);
    }

    void int64Limits()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        Members members;
        const QString int64 = QStringLiteral("qint64");
        // The same text read as a single member, as a list element and as a map value must give
        // the same number.
        Orvex::assignJsonValue(&members.i64, ModelTest::value(json), int64, QString());
        QCOMPARE(members.i64, expected);
        Orvex::assignJsonValue(members.listAddress(int64), ModelTest::value(QStringLiteral("[%1]").arg(json)),
                               QStringLiteral("QList"), int64);
        QCOMPARE(*members.int64List, QList<qint64>{expected});
        Orvex::assignJsonValue(members.mapAddress(int64), ModelTest::value(QStringLiteral(R"({"a":%1})").arg(json)),
                               QStringLiteral("QMap"), int64);
        QCOMPARE(members.int64Map->value(QStringLiteral("a")), expected);

        // The written value is the exact integer (Qt's text writer then goes through a
        // double, which only the written object escapes).
        QJsonObject out;
        Orvex::putJsonValue(QStringLiteral("k"), &members.i64, out, int64);
        // Comparing through QVariant checks the exact integer rather than its double form.
        QCOMPARE(out.value(QStringLiteral("k")).toVariant(), QVariant(expected));
    }

    // Numbers built in code rather than parsed: the exact integer and the double.
    void int64LimitsOfBuiltValues_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("INT64_MAX") << QJsonValue(max) << max;
        QTest::newRow("INT64_MIN") << QJsonValue(min) << min;
        // 2^63 as a double is just out of range and reads 0.
        QTest::newRow("2^63 as a double") << QJsonValue(9223372036854775808.0) << qint64(0);
        // -2^63 is exactly representable as a double and equals the minimum, so it reads as the
        // minimum.
        QTest::newRow("-2^63 as a double") << QJsonValue(-9223372036854775808.0) << min;
        QTest::newRow("next double below -2^63") << QJsonValue(-9223372036854777856.0) << qint64(0);
    }

    void int64LimitsOfBuiltValues()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        qint64 wide = 99;
        Orvex::assignJsonValue(&wide, value, QStringLiteral("qint64"), QString());
        QCOMPARE(wide, expected);
    }

    // The map of text lists merges by key: an entry it replaces goes with its texts (the
    // sanitizer build sees a leak otherwise), keys the object lacks stay.
    void stringListMapMergesByKey_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // k is replaced, n is added, and old, absent from the input, stays.
        QTest::newRow("new key and replaced key") << R"({"k":["x"],"n":["a","b"]})"
                                                  << R"({"k":["x"],"n":["a","b"],"old":["o"]})";
        // null and 1 inside a list become empty texts.
        QTest::newRow("non-string items are empty texts") << R"({"k":[1,null,"z"]})"
                                                          << R"({"k":["","","z"],"old":["o"]})";
        // Every value that is not an array, null included, replaces that key's list with an empty
        // one.
        QTest::newRow("a value that is no array gives an empty list") << R"({"k":"x","m":{"a":1},"old":null})"
                                                                      << R"({"k":[],"m":[],"old":[]})";
        // This row and the next two give no object to merge from.
        QTest::newRow("empty object changes nothing") << "{}"
                                                      << R"({"k":["a","b"],"old":["o"]})";
        QTest::newRow("array changes nothing") << R"([["a"]])"
                                               << R"({"k":["a","b"],"old":["o"]})";
        QTest::newRow("null changes nothing") << "null"
                                              << R"({"k":["a","b"],"old":["o"]})";
    }

    void stringListMapMergesByKey()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // The map starts with k=[a,b] and old=[o]; after merging it is written under m, and
        // deleteStringListMap frees it.
        auto *map = new OXStringListMap;
        map->insert(QStringLiteral("k"), new QList<QString *>{new QString("a"), new QString("b")});
        map->insert(QStringLiteral("old"), new QList<QString *>{new QString("o")});
        Orvex::mergeJsonStringListMap(map, ModelTest::value(json));
        QJsonObject written;
        Orvex::putJsonStringListMap(map, written, QStringLiteral("m"));
        QCOMPARE(ModelTest::compact(written.value(QStringLiteral("m"))), expected);
        Orvex::deleteStringListMap(map);
    }

    void stringListMapWithNullsAndNoMap()
    {
        // A null map is ignored in both directions, and nothing is written.
        Orvex::mergeJsonStringListMap(nullptr, ModelTest::value(QStringLiteral(R"({"k":["a"]})")));
        QJsonObject written;
        Orvex::putJsonStringListMap(nullptr, written, QStringLiteral("m"));
        QCOMPARE(written, QJsonObject());
        // A null list (a setter may leave one) is not written; a null text is left out.
        OXStringListMap map{{QStringLiteral("gone"), nullptr},
                            {QStringLiteral("k"), new QList<QString *>{nullptr, new QString("t")}}};
        Orvex::putJsonStringListMap(&map, written, QStringLiteral("m"));
        QCOMPARE(ModelTest::compact(written), QStringLiteral(R"({"m":{"k":["t"]}})"));
        // Only the k list and its texts are freed by hand, since the map lives on the stack;
        // deleting the null text does nothing.
        qDeleteAll(*map.value(QStringLiteral("k")));
        delete map.value(QStringLiteral("k"));
    }

    void assignJsonValueToNullTargetDoesNothing()
    {
        // A null target with a scalar type name does nothing.
        Orvex::assignJsonValue(nullptr, ModelTest::value(QStringLiteral("12")), QStringLiteral("qint32"), QString());
        QString *missing = nullptr;
        // A string member that was never allocated stays so instead of crashing.
        Orvex::assignJsonValue(&missing, ModelTest::value(QStringLiteral("\"a\"")), QStringLiteral("QString"),
                               QStringLiteral("QString"));
        // No string is allocated for the null pointer.
        QCOMPARE(missing, nullptr);
        QList<QString *> *noList = nullptr;
        Orvex::assignJsonValue(&noList, ModelTest::value(QStringLiteral("[\"a\"]")), QStringLiteral("QList"),
                               QStringLiteral("QString"));
        QCOMPARE(noList, nullptr);
    }

    void assignToNullModelMember()
    {
        // A null model member stays null for null and for a non-object value.
        OXObject *member = nullptr;
        Orvex::assignJsonValue(&member, ModelTest::value(QStringLiteral("null")), QStringLiteral("OXNote"),
                               QStringLiteral("OXNote"));
        QCOMPARE(member, nullptr);
        Orvex::assignJsonValue(&member, ModelTest::value(QStringLiteral("[1]")), QStringLiteral("OXNote"),
                               QStringLiteral("OXNote"));
        QCOMPARE(member, nullptr);
        Orvex::assignJsonValue(&member, ModelTest::value(QStringLiteral(R"({"text":"t"})")), QStringLiteral("OXNote"),
                               QStringLiteral("OXNote"));
        // An object creates an OXNote chosen by the type name; the case owns it and deletes it.
        QCOMPARE(describeModel(member), QStringLiteral(R"(OXNote {"text":"t"})"));
        delete member;
    }

    // Each element kind of a list, read from one array.
    void listElements_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // Each list is rebuilt from the array. qint32 items drop 2.5 and "3" to 0, while qint64
        // rounds 2.5 to 3 and reads "3" and true. null gives false, 0, an empty text or a null
        // date. A known class turns non-objects into empty models, an unknown class into empty raw
        // holders. An empty array empties the list.
        addRows({
            {"QList", "bool", "[true,false,1,null]", "[true,false,false,false]"},
            {"QList", "qint32", R"([1,2.5,"3",null,-4])", "[1,0,0,0,-4]"},
            {"QList", "qint64", R"([1,2.5,"3",true])", "[1,3,3,1]"},
            {"QList", "float", "[1.5,null]", "[1.5,0]"},
            {"QList", "double", R"([1.25,"x"])", "[1.25,0]"},
            {"QList", "QString", R"(["a",null,3,"b"])", R"(["a","","","b"])"},
            {"QList", "QDate", R"(["2024-05-06",null,"x"])", "[2024-05-06,null,invalid]"},
            {"QList", "QDateTime", R"(["2024-05-06T07:08:09Z",null])", "[2024-05-06T07:08:09.000Z,null]"},
            {"QList", "QByteArray", R"(["aGVsbG8="])", "[bytes:old]"},
            {"QList", "OXNote", R"([{"text":"a"},{},3,null,{"text":"b"}])",
             R"([OXNote {"text":"a"},OXNote {},OXNote {},OXNote {},OXNote {"text":"b"}])"},
            {"QList", "OXNoSuchClass", R"([{"a":1},[1],"s"])", R"([raw {"a":1},raw {},raw {}])"},
            {"QList", "OXObject", R"([{"a":1}])", R"([raw {"a":1}])"},
            {"QList", "QVariant", R"([1])", R"([raw {"old":1}])"},
            {"QList", "QString", "[]", "[]"},
            {"QListOfStrings", "QString", R"(["a"])", R"(["a"])"},
        });
    }

    void listElements()
    {
        QFETCH(QString, type);
        QFETCH(QString, element);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // Default Members, so modelList starts with a raw holder.
        Members members;
        // Any type name beginning with "QList" is a list.
        Orvex::assignJsonValue(members.listAddress(element), ModelTest::value(json), type, element);
        // Described as QList whatever the row's type name, so the QListOfStrings row checks the
        // string list.
        QCOMPARE(members.describe(QStringLiteral("QList"), element), expected);
    }

    // Each value kind of a map, read from one object.
    void mapElements_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // Wherever the element is read, the entry under old is gone, and an empty object empties
        // the map. Values follow the list rules: a null date becomes a null entry, and a null or a
        // number gives an empty text.
        addRows({
            {"QMap", "bool", R"({"a":true,"b":0})", "{a=true,b=false}"},
            {"QMap", "qint32", R"({"b":2,"a":1.5})", "{a=0,b=2}"},
            {"QMap", "qint64", R"({"a":"7"})", "{a=7}"},
            {"QMap", "float", R"({"a":0.5})", "{a=0.5}"},
            {"QMap", "double", R"({"a":0.25})", "{a=0.25}"},
            {"QMap", "QString", R"({"a":"x","b":null,"c":1})", R"({a="x",b="",c=""})"},
            {"QMap", "QDate", R"({"a":"2024-05-06","b":null})", "{a=2024-05-06,b=null}"},
            {"QMap", "QDateTime", R"({"a":"2024-05-06T07:08:09Z","b":null})", "{a=2024-05-06T07:08:09.000Z,b=null}"},
            {"QMap", "QByteArray", R"({"a":"aGVsbG8="})", "{old=bytes:old}"},
            // Free-form values: every one a raw holder, null a null entry.
            {"QMap", "OXObject", R"({"o":{"k":1},"a":[1],"s":"t","n":12,"t":true,"z":null})",
             R"({a=raw {"model_type":"array","value":[1]},n=raw {"model_type":"string","value":""},)"
             R"(o=raw {"k":1},s=raw {"model_type":"string","value":"t"},t=raw {"model_type":"string","value":""},z=null})"},
            // A known class: objects become models, anything else its default object.
            {"QMap", "OXNote", R"({"a":{"text":"x"},"b":"s","c":null})",
             R"({a=OXNote {"text":"x"},b=OXNote {},c=OXNote {}})"},
            {"QMap", "QVariant", R"({"a":1})", R"({old=raw {"old":1}})"},
            {"QMap", "QString", "{}", "{}"},
            {"QMapOfStrings", "QString", R"({"a":"x"})", R"({a="x"})"},
        });
    }

    void mapElements()
    {
        QFETCH(QString, type);
        QFETCH(QString, element);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        Members members;
        Orvex::assignJsonValue(members.mapAddress(element), ModelTest::value(json), type, element);
        QCOMPARE(members.describe(QStringLiteral("QMap"), element), expected);
    }

    // The written form of each single value.
    void putJsonValue_data() { addWrittenForms(); }

    void putJsonValue()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        Members members;
        // putJsonValue takes a pointer to the value itself: members held through a pointer pass
        // that pointer, and scalars pass their own address.
        const void *member = nullptr;
        if (type == QLatin1String("QString"))
            member = members.str;
        else if (type == QLatin1String("QDateTime"))
            member = members.dateTimeValue;
        else if (type == QLatin1String("QDate"))
            member = members.dateValue;
        else if (type == QLatin1String("QByteArray"))
            member = members.bytesValue;
        else if (type == QLatin1String("OXObject"))
            member = members.modelValue;
        else
            member = members.address(type, QString());
        QJsonObject out;
        // Written under k into an empty object and compared with the row's value column.
        Orvex::putJsonValue(QStringLiteral("k"), member, out, type);
        QCOMPARE(compact(out), value);
    }

    void putJsonValueEdgeCases()
    {
        QJsonObject out{{QStringLiteral("keep"), 1}, {QStringLiteral("url"), QStringLiteral("old")}};
        // A null value pointer writes nothing and leaves the existing keys alone.
        Orvex::putJsonValue(QStringLiteral("k"), nullptr, out, QStringLiteral("QString"));
        QCOMPARE(compact(out), QStringLiteral(R"({"keep":1,"url":"old"})"));

        // A model given a null key merges its keys into the target.
        OXLink link;
        link.setUrl(new QString(QStringLiteral("link-1")));
        // The link's url overwrites the existing url entry, while keep is untouched.
        Orvex::putJsonValue(QString(), &link, out, QStringLiteral("OXLink"));
        QCOMPARE(compact(out), QStringLiteral(R"({"keep":1,"url":"link-1"})"));
        // An empty key is a key like any other.
        Orvex::putJsonValue(QStringLiteral(""), &link, out, QStringLiteral("OXLink"));
        // QString() above is null, while QStringLiteral("") is empty but not null; that difference
        // separates merging from nesting.
        QCOMPARE(compact(out), QStringLiteral(R"({"":{"url":"link-1"},"keep":1,"url":"link-1"})"));

        // Empty strings are written; invalid date-times as the empty text.
        QJsonObject more;
        const QString empty;
        const QDateTime invalid;
        // A default QString is empty and is written as "".
        Orvex::putJsonValue(QStringLiteral("s"), &empty, more, QStringLiteral("QString"));
        Orvex::putJsonValue(QStringLiteral("d"), &invalid, more, QStringLiteral("QDateTime"));
        // Fractional seconds are not written.
        const QDateTime precise = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:09.123Z"), Qt::ISODate);
        Orvex::putJsonValue(QStringLiteral("p"), &precise, more, QStringLiteral("QDateTime"));
        // QJsonObject orders its keys, hence d, p, s in the compact text.
        QCOMPARE(compact(more), QStringLiteral(R"({"d":"","p":"2024-05-06T07:08:09Z","s":""})"));
    }

    void putJsonArray_data() { addWrittenForms(); }

    void putJsonArray()
    {
        QFETCH(QString, type);
        QFETCH(QString, list);
        Members members;
        QJsonObject out;
        // listAddress gives the address of the list pointer; dereferencing it passes the list
        // itself.
        Orvex::putJsonArray(*static_cast<void **>(members.listAddress(type)), out, QStringLiteral("k"), type);
        QCOMPARE(compact(out), list);
    }

    void putJsonArrayLeavesOutNullElementsAndWritesEmptyLists()
    {
        // Null elements are skipped. A list holding only nulls writes [], as does an empty list,
        // and a null list writes nothing.
        QList<QString *> strings{new QString(QStringLiteral("a")), nullptr, new QString(QStringLiteral("b"))};
        QList<QDateTime *> dates{nullptr};
        QList<OXObject *> models{nullptr, rawHolder(QStringLiteral("{\"x\":1}"))};
        QList<qint32> none;
        QJsonObject out;
        Orvex::putJsonArray(&strings, out, QStringLiteral("s"), QStringLiteral("QString"));
        Orvex::putJsonArray(&dates, out, QStringLiteral("d"), QStringLiteral("QDateTime"));
        // A raw holder in a list typed OXNote is still written as its own JSON.
        Orvex::putJsonArray(&models, out, QStringLiteral("m"), QStringLiteral("OXNote"));
        Orvex::putJsonArray(&none, out, QStringLiteral("e"), QStringLiteral("qint32"));
        Orvex::putJsonArray(nullptr, out, QStringLiteral("n"), QStringLiteral("qint32"));
        QCOMPARE(compact(out), QStringLiteral(R"({"d":[],"e":[],"m":[{"x":1}],"s":["a","b"]})"));
        // The lists own their elements, and deleting the null entries does nothing.
        qDeleteAll(strings);
        qDeleteAll(models);
    }

    void putJsonMap_data() { addWrittenForms(); }

    void putJsonMap()
    {
        QFETCH(QString, type);
        QFETCH(QString, map);
        Members members;
        QJsonObject out;
        // As for lists, mapAddress gives the address of the map pointer, which is dereferenced to
        // pass the map.
        Orvex::putJsonMap(*static_cast<void **>(members.mapAddress(type)), out, QStringLiteral("k"), type);
        QCOMPARE(compact(out), map);
    }

    // A free-form map read and written again: objects come back as they were, scalars and
    // arrays in their wrapped form, null entries not at all.
    void freeFormMapRoundTrip()
    {
        QMap<QString, OXObject *> *map = new QMap<QString, OXObject *>;
        Orvex::assignJsonValue(&map,
                               ModelTest::value(QStringLiteral(R"({"o":{"k":[1,{"x":null}]},"s":"t","n":3,"z":null})")),
                               QStringLiteral("QMap"), QStringLiteral("OXObject"));
        // z counts as an entry even though its value is null.
        QCOMPARE(map->size(), 4);
        QCOMPARE(map->value(QStringLiteral("z")), nullptr);
        QJsonObject out;
        Orvex::putJsonMap(map, out, QStringLiteral("m"), QStringLiteral("OXObject"));
        // The number 3 comes back as an empty string wrapper, the null nested inside o is kept,
        // and z is dropped.
        QCOMPARE(compact(out),
                 QStringLiteral(R"({"m":{"n":{"model_type":"string","value":""},"o":{"k":[1,{"x":null}]},)"
                                R"("s":{"model_type":"string","value":"t"}}})"));
        QJsonObject empty;
        QMap<QString, qint32> none;
        Orvex::putJsonMap(&none, empty, QStringLiteral("e"), QStringLiteral("qint32"));
        Orvex::putJsonMap(nullptr, empty, QStringLiteral("n"), QStringLiteral("qint32"));
        // An empty map writes {}, but a null map writes nothing.
        QCOMPARE(compact(empty), QStringLiteral(R"({"e":{}})"));
        // The map owns its models; deleting the null entry does nothing.
        qDeleteAll(*map);
        delete map;
    }

    // Loading twice into the same containers replaces, never leaks or merges (the sanitizer
    // build checks the frees).
    void reloadingReplacesContent()
    {
        // Starting from an OXNote, modelValue already has the class the loads name.
        Members members(QStringLiteral("OXNote"));
        // Three identical loads: if items were appended or merged, the lists and maps would end
        // with more than one entry.
        for (int round = 0; round < 3; ++round) {
            Orvex::assignJsonValue(&members.modelValue, ModelTest::value(QStringLiteral(R"({"text":"n"})")),
                                   QStringLiteral("OXNote"), QStringLiteral("OXNote"));
            Orvex::assignJsonValue(&members.modelList, ModelTest::value(QStringLiteral(R"([{"text":"a"}])")),
                                   QStringLiteral("QList"), QStringLiteral("OXNote"));
            Orvex::assignJsonValue(&members.modelMap, ModelTest::value(QStringLiteral(R"({"b":{"c":1}})")),
                                   QStringLiteral("QMap"), QStringLiteral("OXObject"));
            Orvex::assignJsonValue(&members.stringMap, ModelTest::value(QStringLiteral(R"({"b":"c"})")),
                                   QStringLiteral("QMap"), QStringLiteral("QString"));
            Orvex::assignJsonValue(&members.dateTimeValue,
                                   ModelTest::value(QStringLiteral(R"("2024-01-01T00:00:00Z")")),
                                   QStringLiteral("QDateTime"), QStringLiteral("QDateTime"));
            Orvex::assignJsonValue(&members.bytesValue, ModelTest::value(QStringLiteral(R"("eA==")")),
                                   QStringLiteral("QByteArray"), QStringLiteral("QByteArray"));
        }
        // Only the item from the last load remains; the old raw holder is gone.
        QCOMPARE(members.describe(QStringLiteral("QList"), QStringLiteral("OXNote")),
                 QStringLiteral(R"([OXNote {"text":"a"}])"));
        QCOMPARE(members.describe(QStringLiteral("QMap"), QStringLiteral("OXObject")),
                 QStringLiteral(R"({b=raw {"c":1}})"));
        QCOMPARE(members.describe(QStringLiteral("QMap"), QStringLiteral("QString")), QStringLiteral(R"({b="c"})"));
        QCOMPARE(members.describe(QStringLiteral("QByteArray"), QString()), QStringLiteral("bytes:x"));
    }

    void paramString_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << QVariant(qint32(0)) << "0";
        QTest::newRow("positive") << QVariant(qint32(42)) << "42";
        QTest::newRow("negative") << QVariant(qint32(-17)) << "-17";
        // The minimum is spelled -2147483647 - 1 because the literal 2147483648 does not fit in an
        // int; this way the expression stays an int.
        QTest::newRow("minimum") << QVariant(qint32(-2147483647 - 1)) << "-2147483648";
        QTest::newRow("true") << QVariant(true) << "true";
        QTest::newRow("false") << QVariant(false) << "false";
    }

    void paramString()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        // Booleans go to the bool overload, and every other value goes to the qint32 overload.
        const QString text = value.type() == QVariant::Bool ? Orvex::paramString(value.toBool())
                                                            : Orvex::paramString(qint32(value.toInt()));
        QCOMPARE(text, expected);
    }
};

QTEST_GUILESS_MAIN(TestOXHelpers)
#include "tst_oxhelpers.moc"
