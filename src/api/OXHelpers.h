#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

namespace Orvex {

class OXObject;

// Moves single values between JSON and model members, steered by a type name and an
// element type name ("QString", "qint32", "QList" / "OXNote", "QMap" / "OXObject", a model
// class name...). Names are compared exactly; "OX", "QList" and "QMap" are prefixes.

// Stores value into the member at target: the address of the member itself, for the
// pointer-held kinds (strings, date-times, byte arrays, models, lists, maps) the address of
// the pointer member. Whatever is replaced is deleted; nothing is reported.
void assignJsonValue(void *target, QJsonValue value, const QString &type, const QString &elementType);

// The value under key as a model reads it: a missing key reads as JSON null, never as
// undefined, so that loading clears what the object does not carry.
inline QJsonValue jsonMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Writes one member under key: value is the address of a scalar member, or the object that
// a pointer-held member points to. A model given a null key merges its keys into out.
void putJsonValue(const QString &key, const void *value, QJsonObject &out, const QString &type);
// list and map are the containers themselves (the pointer that the member holds).
void putJsonArray(const void *list, QJsonObject &out, const QString &key, const QString &elementType);
void putJsonMap(const void *map, QJsonObject &out, const QString &key, const QString &elementType);

// A map from text to lists of texts, each list and text owned by the map's holder.
using OXStringListMap = QMap<QString, QList<QString *> *>;

// Merges a JSON object into the map by key: every key of the object gets a new list (its
// array's items as texts, an item that is not a string as the empty text; a value that is
// not an array gives an empty list), replacing and freeing the list the key had; keys the
// object lacks keep theirs. Any value but an object leaves the map as it is.
void mergeJsonStringListMap(OXStringListMap *map, const QJsonValue &value);
// Writes the map under key as an object of arrays; a null list is left out.
void putJsonStringListMap(const OXStringListMap *map, QJsonObject &out, const QString &key);
// Frees every text and list of the map, then the map.
void deleteStringListMap(OXStringListMap *map);

// The text of an integer or boolean path or query parameter.
QString paramString(qint32 value);
QString paramString(bool value);

// The two bodies that every model class shares: loading from JSON text into the model
// (which is returned) and the indented text of its JSON form.
OXObject *loadModelJson(OXObject *model, const QString &json);
QString modelJsonText(const OXObject &model);

} // namespace Orvex
