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
#include <QVariant>

#include <cmath>

namespace Orvex {

namespace {

enum class Kind { Unknown, Bool, Int32, Int64, Float, Double, String, DateTime, Date, ByteArray, Model, List, Map };

Kind kindOf(const QString &type)
{
    // The exact names first, then the three prefixes, in this order.
    if (type == QLatin1String("bool"))
        return Kind::Bool;
    if (type == QLatin1String("qint32"))
        return Kind::Int32;
    if (type == QLatin1String("qint64"))
        return Kind::Int64;
    if (type == QLatin1String("float"))
        return Kind::Float;
    if (type == QLatin1String("double"))
        return Kind::Double;
    if (type == QLatin1String("QString"))
        return Kind::String;
    if (type == QLatin1String("QDateTime"))
        return Kind::DateTime;
    if (type == QLatin1String("QDate"))
        return Kind::Date;
    if (type == QLatin1String("QByteArray"))
        return Kind::ByteArray;
    if (type.startsWith(QLatin1String("OX")))
        return Kind::Model;
    if (type.startsWith(QLatin1String("QList")))
        return Kind::List;
    if (type.startsWith(QLatin1String("QMap")))
        return Kind::Map;
    return Kind::Unknown;
}

// Scalars ------------------------------------------------------------------------------

qint32 toInt32(const QJsonValue &value)
{
    // Only an integral number within 32 bits; a cast of an out-of-range double would be
    // undefined, so the range is checked first.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!(number >= -2147483648.0 && number <= 2147483647.0) || std::floor(number) != number)
        return 0;
    return qint32(number);
}

template <typename T>
T toScalar(const QJsonValue &value);
template <>
bool toScalar<bool>(const QJsonValue &value)
{
    return value.toBool();
}
template <>
qint32 toScalar<qint32>(const QJsonValue &value)
{
    return toInt32(value);
}
template <>
qint64 toScalar<qint64>(const QJsonValue &value)
{
    // A number, a boolean or a text of decimal digits. Qt keeps a number that arrived as
    // a whole value within 64 bits as that exact integer, and its variant then carries it
    // unrounded: the double form of the largest ones rounds up to 2^63, so the range is
    // checked only for a number held as a double. One outside the 64-bit range (or not
    // finite) reads 0 like an out-of-range 32-bit one: Qt's rounding conversion would cast
    // it to an integer that cannot hold it.
    const QVariant variant = value.toVariant();
    if (value.isDouble() && variant.userType() != QMetaType::LongLong) {
        const double number = value.toDouble();
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            return 0;
    }
    return variant.toLongLong();
}
template <>
float toScalar<float>(const QJsonValue &value)
{
    return float(value.toDouble());
}
template <>
double toScalar<double>(const QJsonValue &value)
{
    return value.toDouble();
}

QString toText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// Pointer-held values: a fresh object for any value but null, which gives none.
template <typename T>
T *newFromJson(const QJsonValue &value);
template <>
QDateTime *newFromJson<QDateTime>(const QJsonValue &value)
{
    return value.isNull() ? nullptr : new QDateTime(QDateTime::fromString(toText(value), Qt::ISODate));
}
template <>
QDate *newFromJson<QDate>(const QJsonValue &value)
{
    return value.isNull() ? nullptr : new QDate(QDate::fromString(toText(value), Qt::ISODate));
}
template <>
QByteArray *newFromJson<QByteArray>(const QJsonValue &value)
{
    return value.isNull() ? nullptr : new QByteArray(QByteArray::fromBase64(toText(value).toUtf8()));
}
template <>
QString *newFromJson<QString>(const QJsonValue &value)
{
    // Strings are never null: a null or non-string value gives an empty one.
    return new QString(toText(value));
}

template <typename T>
void replaceOwned(void *target, const QJsonValue &value)
{
    T *&slot = *static_cast<T **>(target);
    delete slot;
    slot = newFromJson<T>(value);
}

// Models and raw holders ---------------------------------------------------------------

OXObject *newRawHolder(const QJsonObject &object)
{
    auto *holder = new OXObject;
    holder->loadJsonObject(object);
    return holder;
}

// The wrapped form of an array or scalar where a raw holder is expected. Numbers and
// booleans keep no digits: their value is the empty text.
QJsonObject wrapped(const QJsonValue &value)
{
    QJsonObject object;
    if (value.isArray()) {
        object.insert(QStringLiteral("value"), value);
        object.insert(QStringLiteral("model_type"), QStringLiteral("array"));
    } else {
        object.insert(QStringLiteral("value"), value.isString() ? value.toString() : QStringLiteral(""));
        object.insert(QStringLiteral("model_type"), QStringLiteral("string"));
    }
    return object;
}

// A new object of the class loaded from object; a raw holder when the factory does not
// know the class.
OXObject *newModelFromObject(const QJsonObject &object, const QString &className)
{
    OXObject *model = createModel(className);
    if (model == nullptr)
        model = new OXObject;
    model->loadJsonObject(object);
    return model;
}

void assignModel(OXObject *&slot, const QJsonValue &value, const QString &className)
{
    if (value.isObject()) {
        OXObject *model = newModelFromObject(value.toObject(), className);
        delete slot;
        slot = model;
        return;
    }
    if (value.isNull() || value.isUndefined())
        return;
    // A member of a known class always keeps an object of that class.
    if (isModelName(className))
        return;
    OXObject *holder = newRawHolder(wrapped(value));
    delete slot;
    slot = holder;
}

// Containers ---------------------------------------------------------------------------

// How the elements of a list or the values of a map are held, by element type name.
template <typename T>
struct Values
{};
template <typename T>
struct Pointers
{};
struct Models
{};

// Calls visit with the tag of the element kind; element kinds that containers cannot hold
// call nothing.
template <typename Visit>
void forElementKind(Kind kind, Visit &&visit)
{
    switch (kind) {
    case Kind::Bool:
        visit(Values<bool>());
        break;
    case Kind::Int32:
        visit(Values<qint32>());
        break;
    case Kind::Int64:
        visit(Values<qint64>());
        break;
    case Kind::Float:
        visit(Values<float>());
        break;
    case Kind::Double:
        visit(Values<double>());
        break;
    case Kind::String:
        visit(Pointers<QString>());
        break;
    case Kind::Date:
        visit(Pointers<QDate>());
        break;
    case Kind::DateTime:
        visit(Pointers<QDateTime>());
        break;
    case Kind::ByteArray:
        visit(Pointers<QByteArray>());
        break;
    case Kind::Model:
        visit(Models());
        break;
    default:
        break;
    }
}

// Reading a list: the old elements go, one new element per array item.
template <typename T>
void readList(void *target, const QJsonArray &array, const QString &, Values<T>)
{
    if (auto *list = *static_cast<QList<T> **>(target)) {
        list->clear();
        list->reserve(array.size());
        for (const QJsonValue &item : array)
            list->append(toScalar<T>(item));
    }
}

template <typename T>
void readList(void *target, const QJsonArray &array, const QString &, Pointers<T>)
{
    if (auto *list = *static_cast<QList<T *> **>(target)) {
        qDeleteAll(*list);
        list->clear();
        list->reserve(array.size());
        for (const QJsonValue &item : array)
            list->append(newFromJson<T>(item));
    }
}

// Byte-array lists are written but never read.
void readList(void *, const QJsonArray &, const QString &, Pointers<QByteArray>)
{}

void readList(void *target, const QJsonArray &array, const QString &className, Models)
{
    if (auto *list = *static_cast<QList<OXObject *> **>(target)) {
        qDeleteAll(*list);
        list->clear();
        list->reserve(array.size());
        // An item that is not an object loads as an empty one.
        for (const QJsonValue &item : array)
            list->append(newModelFromObject(item.toObject(), className));
    }
}

// Reading a map: the old values go, one value per key, in ascending key order.
template <typename T>
void readMap(void *target, const QJsonObject &object, const QString &, Values<T>)
{
    if (auto *map = *static_cast<QMap<QString, T> **>(target)) {
        map->clear();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map->insert(it.key(), toScalar<T>(it.value()));
    }
}

template <typename T>
void readMap(void *target, const QJsonObject &object, const QString &, Pointers<T>)
{
    if (auto *map = *static_cast<QMap<QString, T *> **>(target)) {
        qDeleteAll(*map);
        map->clear();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map->insert(it.key(), newFromJson<T>(it.value()));
    }
}

void readMap(void *, const QJsonObject &, const QString &, Pointers<QByteArray>)
{}

void readMap(void *target, const QJsonObject &object, const QString &className, Models)
{
    if (auto *map = *static_cast<QMap<QString, OXObject *> **>(target)) {
        qDeleteAll(*map);
        map->clear();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // A known class starts from its default object, which a null or a non-object
            // value leaves in place; an unknown class (raw holders) starts from none, so a
            // null value leaves a null entry.
            OXObject *model = createModel(className);
            assignModel(model, it.value(), className);
            map->insert(it.key(), model);
        }
    }
}

// Writing ------------------------------------------------------------------------------

QJsonValue writtenScalar(Kind kind, const void *value)
{
    switch (kind) {
    case Kind::Bool:
        return *static_cast<const bool *>(value);
    case Kind::Int32:
        return *static_cast<const qint32 *>(value);
    case Kind::Int64:
        return *static_cast<const qint64 *>(value);
    case Kind::Float:
        return double(*static_cast<const float *>(value));
    case Kind::Double:
        return *static_cast<const double *>(value);
    case Kind::String:
        return *static_cast<const QString *>(value);
    case Kind::DateTime:
        return static_cast<const QDateTime *>(value)->toString(Qt::ISODate);
    case Kind::Date:
        return static_cast<const QDate *>(value)->toString(Qt::ISODate);
    case Kind::ByteArray:
        return QString::fromLatin1(static_cast<const QByteArray *>(value)->toBase64());
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

// Writing a list; null elements are left out.
template <typename T>
void writeList(QJsonArray &array, const void *list, Kind kind, Values<T>)
{
    for (const T &item : *static_cast<const QList<T> *>(list))
        array.append(writtenScalar(kind, &item));
}

template <typename T>
void writeList(QJsonArray &array, const void *list, Kind kind, Pointers<T>)
{
    for (const T *item : *static_cast<const QList<T *> *>(list)) {
        if (item != nullptr)
            array.append(writtenScalar(kind, item));
    }
}

void writeList(QJsonArray &array, const void *list, Kind, Models)
{
    for (const OXObject *item : *static_cast<const QList<OXObject *> *>(list)) {
        if (item != nullptr)
            array.append(item->toJsonObject());
    }
}

// Writing a map: each value as putJsonValue writes it under its key.
template <typename T>
void writeMap(QJsonObject &object, const void *map, const QString &elementType, Values<T>)
{
    const auto &entries = *static_cast<const QMap<QString, T> *>(map);
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const T copy = it.value();
        putJsonValue(it.key(), &copy, object, elementType);
    }
}

template <typename T>
void writeMap(QJsonObject &object, const void *map, const QString &elementType, Pointers<T>)
{
    const auto &entries = *static_cast<const QMap<QString, T *> *>(map);
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        putJsonValue(it.key(), it.value(), object, elementType);
}

void writeMap(QJsonObject &object, const void *map, const QString &elementType, Models)
{
    writeMap(object, map, elementType, Pointers<OXObject>());
}

} // namespace

void assignJsonValue(void *target, QJsonValue value, const QString &type, const QString &elementType)
{
    if (target == nullptr || value.isUndefined())
        return;
    switch (kindOf(type)) {
    case Kind::Bool:
        *static_cast<bool *>(target) = toScalar<bool>(value);
        break;
    case Kind::Int32:
        *static_cast<qint32 *>(target) = toScalar<qint32>(value);
        break;
    case Kind::Int64:
        *static_cast<qint64 *>(target) = toScalar<qint64>(value);
        break;
    case Kind::Float:
        *static_cast<float *>(target) = toScalar<float>(value);
        break;
    case Kind::Double:
        *static_cast<double *>(target) = toScalar<double>(value);
        break;
    case Kind::String:
        if (QString *text = *static_cast<QString **>(target)) {
            text->clear();
            if (value.isString())
                *text = value.toString();
        }
        break;
    case Kind::DateTime:
        replaceOwned<QDateTime>(target, value);
        break;
    case Kind::Date:
        replaceOwned<QDate>(target, value);
        break;
    case Kind::ByteArray:
        replaceOwned<QByteArray>(target, value);
        break;
    case Kind::Model:
        assignModel(*static_cast<OXObject **>(target), value, elementType);
        break;
    case Kind::List:
        // Only an array, and only with an element type; otherwise the list stays.
        if (!elementType.isEmpty() && value.isArray()) {
            const QJsonArray array = value.toArray();
            forElementKind(kindOf(elementType), [&](auto held) { readList(target, array, elementType, held); });
        }
        break;
    case Kind::Map:
        if (!elementType.isEmpty() && value.isObject()) {
            const QJsonObject object = value.toObject();
            forElementKind(kindOf(elementType), [&](auto held) { readMap(target, object, elementType, held); });
        }
        break;
    case Kind::Unknown:
        break;
    }
}

void putJsonValue(const QString &key, const void *value, QJsonObject &out, const QString &type)
{
    if (value == nullptr)
        return;
    const Kind kind = kindOf(type);
    if (kind == Kind::Model) {
        const QJsonObject object = static_cast<const OXObject *>(value)->toJsonObject();
        if (key.isNull()) {
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                out.insert(it.key(), it.value());
        } else {
            out.insert(key, object);
        }
        return;
    }
    const QJsonValue written = writtenScalar(kind, value);
    if (!written.isUndefined())
        out.insert(key, written);
}

void putJsonArray(const void *list, QJsonObject &out, const QString &key, const QString &elementType)
{
    if (list == nullptr)
        return;
    QJsonArray array;
    const Kind kind = kindOf(elementType);
    forElementKind(kind, [&](auto held) { writeList(array, list, kind, held); });
    out.insert(key, array);
}

void putJsonMap(const void *map, QJsonObject &out, const QString &key, const QString &elementType)
{
    if (map == nullptr)
        return;
    QJsonObject object;
    forElementKind(kindOf(elementType), [&](auto held) { writeMap(object, map, elementType, held); });
    out.insert(key, object);
}

void mergeJsonStringListMap(OXStringListMap *map, const QJsonValue &value)
{
    if (map == nullptr || !value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        auto *list = new QList<QString *>;
        const QJsonValue items = it.value();
        if (items.isArray()) {
            const QJsonArray array = items.toArray();
            list->reserve(array.size());
            for (const QJsonValue &item : array)
                list->append(newFromJson<QString>(item));
        }
        // The list a key had goes with its texts; QMap::insert would only drop the pointer.
        auto old = map->find(it.key());
        if (old != map->end()) {
            if (old.value() != nullptr)
                qDeleteAll(*old.value());
            delete old.value();
            old.value() = list;
        } else {
            map->insert(it.key(), list);
        }
    }
}

void putJsonStringListMap(const OXStringListMap *map, QJsonObject &out, const QString &key)
{
    if (map == nullptr)
        return;
    QJsonObject object;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
        if (it.value() == nullptr)
            continue;
        QJsonArray array;
        for (const QString *text : *it.value()) {
            if (text != nullptr)
                array.append(*text);
        }
        object.insert(it.key(), array);
    }
    out.insert(key, object);
}

void deleteStringListMap(OXStringListMap *map)
{
    if (map == nullptr)
        return;
    for (QList<QString *> *list : qAsConst(*map)) {
        if (list != nullptr)
            qDeleteAll(*list);
        delete list;
    }
    delete map;
}

QString paramString(qint32 value)
{
    return QString::number(value);
}

QString paramString(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

OXObject *loadModelJson(OXObject *model, const QString &json)
{
    // The text counts up to its first NUL character.
    const QByteArray utf8 = json.toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(utf8.constData()));
    model->loadJsonObject(document.object());
    return model;
}

QString modelJsonText(const OXObject &model)
{
    return QString::fromUtf8(QJsonDocument(model.toJsonObject()).toJson(QJsonDocument::Indented));
}

} // namespace Orvex
