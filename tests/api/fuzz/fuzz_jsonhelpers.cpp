// Drives the JSON value helpers directly: the first two bytes of an input choose a type name
// and an element type name (every name the helpers know, every model class, and names they
// must ignore), the rest is JSON text whose values, one by one, are assigned to a member of
// the matching C++ type and written back. Bit 7 of the first byte adds the values that JSON
// text cannot carry (infinities, not-a-number, undefined).

#include "../helpermembers.h"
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

// The helpers' members as a fresh model holds them, and what the writers take of each.
struct Members : HelperMembers
{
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
