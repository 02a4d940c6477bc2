#pragma once

#include <QJsonObject>
#include <QString>

namespace Orvex {

// Base of every REST model, and at the same time the raw holder: a plain OXObject keeps
// one JSON object that no model class describes (free-form map values, objects of an
// unknown class, arrays and scalars in their wrapped form). The JSON helpers, the factory
// and the generated models handle every object only through these six virtual operations,
// whose order is fixed.
class OXObject
{
public:
    OXObject() = default;

    virtual QJsonObject toJsonObject() const;
    virtual ~OXObject();
    // A raw holder answers a new raw holder that the caller owns and stays as it was;
    // models load themselves and return this.
    virtual OXObject *loadJson(QString t_json);
    virtual void loadJsonObject(QJsonObject t_json);
    virtual QString toJsonText() const;
    virtual bool hasAnyValue() const;

    // Owned; null until a raw holder is loaded. Models never touch it.
    QJsonObject *rawJson = nullptr;

private:
    // Models own what they point to; a copy is always made through the JSON form.
    Q_DISABLE_COPY(OXObject)
};

} // namespace Orvex
