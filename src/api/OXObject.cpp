/*
 * Implements the raw holder. rawJson owns its one JSON object, loadJson parses text into a new
 * holder instead of changing this one, and toJsonText writes the object back in compact form.
 */
#include "OXObject.h"

#include <QJsonDocument>

namespace Orvex {

QJsonObject OXObject::toJsonObject() const
{
    return rawJson != nullptr ? *rawJson : QJsonObject();
}

OXObject::~OXObject()
{
    delete rawJson;
}

OXObject *OXObject::loadJson(QString t_json)
{
    // Invalid text and a top-level array both yield an empty object.
    const QJsonObject object = QJsonDocument::fromJson(t_json.toUtf8()).object();
    auto *holder = new OXObject;
    holder->loadJsonObject(object);
    return holder;
}

void OXObject::loadJsonObject(QJsonObject t_json)
{
    // Frees any earlier object first, so a second load does not leak.
    delete rawJson;
    rawJson = new QJsonObject(std::move(t_json));
}

QString OXObject::toJsonText() const
{
    if (rawJson == nullptr)
        return QString();
    return QString::fromUtf8(QJsonDocument(*rawJson).toJson(QJsonDocument::Compact));
}

bool OXObject::hasAnyValue() const
{
    return false;
}

} // namespace Orvex
