// Drives the JSON value helpers directly: the first two bytes of an input choose a type name
// and an element type name (every name the helpers know, every model class, and names they
// must ignore), the rest is JSON text whose values, one by one, are assigned to a member of
// the matching C++ type and written back. Bit 7 of the first byte adds the values that JSON
// text cannot carry (infinities, not-a-number, undefined).

#include "OXHelpers.h"
#include "OXModelFactory.h"
#include "OXObject.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <limits>

using namespace Orvex;

namespace {

QStringList withModelNames(QStringList names)
{
    names.append(modelNames());
    return names;
}

const QStringList &typeNames()
{
    static const QStringList names = withModelNames(
        {"bool", "qint32", "qint64", "float", "double", "QString", "QDateTime", "QDate", "QByteArray", "QList", "QMap",
         "QMap<QList<QString>>", "OXObject", "OXNoSuchClass", "Bool", "qint32 ", "", "QListX", "QMapX"});
    return names;
}

const QStringList &elementNames()
{
    static const QStringList names =
        withModelNames({"", "bool", "qint32", "qint64", "float", "double", "QString", "QDateTime", "QDate",
                        "QByteArray", "OXObject", "OXNoSuchClass", "QList", "QMap", "int"});
    return names;
}

template <typename T>
void deleteAll(T *container)
{
    qDeleteAll(*container);
    delete container;
}

// One member of every C++ type that a type name can address, owned as a model owns it.
struct Members
{
    bool b = false;
    qint32 i32 = 0;
    qint64 i64 = 0;
    float f = 0;
    double d = 0;
    QString *str = new QString;
    QDateTime *dateTime = nullptr;
    QDate *date = nullptr;
    QByteArray *bytes = nullptr;
    OXObject *model = nullptr;
    QList<bool> *boolList = new QList<bool>;
    QList<qint32> *int32List = new QList<qint32>;
    QList<qint64> *int64List = new QList<qint64>;
    QList<float> *floatList = new QList<float>;
    QList<double> *doubleList = new QList<double>;
    QList<QString *> *stringList = new QList<QString *>;
    QList<QDate *> *dateList = new QList<QDate *>;
    QList<QDateTime *> *dateTimeList = new QList<QDateTime *>;
    QList<QByteArray *> *bytesList = new QList<QByteArray *>;
    QList<OXObject *> *modelList = new QList<OXObject *>;
    QMap<QString, bool> *boolMap = new QMap<QString, bool>;
    QMap<QString, qint32> *int32Map = new QMap<QString, qint32>;
    QMap<QString, qint64> *int64Map = new QMap<QString, qint64>;
    QMap<QString, float> *floatMap = new QMap<QString, float>;
    QMap<QString, double> *doubleMap = new QMap<QString, double>;
    QMap<QString, QString *> *stringMap = new QMap<QString, QString *>;
    QMap<QString, QDate *> *dateMap = new QMap<QString, QDate *>;
    QMap<QString, QDateTime *> *dateTimeMap = new QMap<QString, QDateTime *>;
    QMap<QString, QByteArray *> *bytesMap = new QMap<QString, QByteArray *>;
    QMap<QString, OXObject *> *modelMap = new QMap<QString, OXObject *>;
    OXStringListMap *stringListMap = new OXStringListMap;

    Members() = default;
    Q_DISABLE_COPY(Members)

    ~Members()
    {
        delete str;
        delete dateTime;
        delete date;
        delete bytes;
        delete model;
        delete boolList;
        delete int32List;
        delete int64List;
        delete floatList;
        delete doubleList;
        deleteAll(stringList);
        deleteAll(dateList);
        deleteAll(dateTimeList);
        deleteAll(bytesList);
        deleteAll(modelList);
        delete boolMap;
        delete int32Map;
        delete int64Map;
        delete floatMap;
        delete doubleMap;
        deleteAll(stringMap);
        deleteAll(dateMap);
        deleteAll(dateTimeMap);
        deleteAll(bytesMap);
        deleteAll(modelMap);
        deleteStringListMap(stringListMap);
    }

    // The address of the container member for an element type name; names the helpers do
    // not hold in containers get the model container, which they then leave alone.
    void *container(bool list, const QString &element)
    {
        if (element == QLatin1String("bool"))
            return list ? static_cast<void *>(&boolList) : &boolMap;
        if (element == QLatin1String("qint32"))
            return list ? static_cast<void *>(&int32List) : &int32Map;
        if (element == QLatin1String("qint64"))
            return list ? static_cast<void *>(&int64List) : &int64Map;
        if (element == QLatin1String("float"))
            return list ? static_cast<void *>(&floatList) : &floatMap;
        if (element == QLatin1String("double"))
            return list ? static_cast<void *>(&doubleList) : &doubleMap;
        if (element == QLatin1String("QString"))
            return list ? static_cast<void *>(&stringList) : &stringMap;
        if (element == QLatin1String("QDate"))
            return list ? static_cast<void *>(&dateList) : &dateMap;
        if (element == QLatin1String("QDateTime"))
            return list ? static_cast<void *>(&dateTimeList) : &dateTimeMap;
        if (element == QLatin1String("QByteArray"))
            return list ? static_cast<void *>(&bytesList) : &bytesMap;
        return list ? static_cast<void *>(&modelList) : &modelMap;
    }

    // The member a type name addresses, as assignJsonValue takes it; unknown names get the
    // 32-bit integer, which they must leave alone.
    void *address(const QString &type, const QString &element)
    {
        if (type == QLatin1String("bool"))
            return &b;
        if (type == QLatin1String("qint32"))
            return &i32;
        if (type == QLatin1String("qint64"))
            return &i64;
        if (type == QLatin1String("float"))
            return &f;
        if (type == QLatin1String("double"))
            return &d;
        if (type == QLatin1String("QString"))
            return &str;
        if (type == QLatin1String("QDateTime"))
            return &dateTime;
        if (type == QLatin1String("QDate"))
            return &date;
        if (type == QLatin1String("QByteArray"))
            return &bytes;
        if (type.startsWith(QLatin1String("OX")))
            return &model;
        if (type.startsWith(QLatin1String("QList")))
            return container(true, element);
        if (type.startsWith(QLatin1String("QMap")))
            return container(false, element);
        return &i32;
    }

    // What putJsonValue and its kin take: a scalar's address, the object a pointer member
    // points to, or the container itself.
    const void *written(const QString &type, const QString &element)
    {
        void *slot = address(type, element);
        if (type == QLatin1String("bool") || type == QLatin1String("qint32") || type == QLatin1String("qint64")
            || type == QLatin1String("float") || type == QLatin1String("double") || slot == &i32)
            return slot;
        return *static_cast<void **>(slot);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 64 * 1024)
        return 0;
    const QString &type = typeNames().at(data[0] % typeNames().size());
    const QString &element = elementNames().at(data[1] % elementNames().size());
    const QByteArray text(reinterpret_cast<const char *>(data) + 2, int(size) - 2);

    // Leak detection is off while Qt parses alone: its parser leaks the value that a
    // duplicate key replaces when that is an array or an object (see fuzz_models.cpp).
    QJsonArray values;
    QJsonDocument document;
    {
        __lsan::ScopedDisabler qtParserLeak;
        values = QJsonDocument::fromJson("[" + text + "]").array();
        document = QJsonDocument::fromJson(text);
    }
    if (document.isObject())
        values.append(document.object());
    if (data[0] & 0x80) {
        values.append(std::numeric_limits<double>::infinity());
        values.append(-std::numeric_limits<double>::infinity());
        values.append(std::numeric_limits<double>::quiet_NaN());
    }

    Members members;
    QJsonObject out;
    QList<QJsonValue> all(values.begin(), values.end());
    if (data[0] & 0x80)
        all.append(QJsonValue(QJsonValue::Undefined));
    for (const QJsonValue &value : qAsConst(all)) {
        if (type == QLatin1String("QMap<QList<QString>>")) {
            mergeJsonStringListMap(members.stringListMap, value);
            putJsonStringListMap(members.stringListMap, out, QStringLiteral("m"));
            continue;
        }
        assignJsonValue(members.address(type, element), value, type, element);
        const void *written = members.written(type, element);
        if (type.startsWith(QLatin1String("QList")))
            putJsonArray(written, out, QStringLiteral("l"), element);
        else if (type.startsWith(QLatin1String("QMap")))
            putJsonMap(written, out, QStringLiteral("m"), element);
        else
            putJsonValue((data[1] & 0x80) ? QString() : QStringLiteral("v"), written, out, type);
    }
    QJsonDocument(out).toJson();
    return 0;
}
