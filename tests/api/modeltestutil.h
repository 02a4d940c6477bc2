#pragma once

// Small helpers shared by the model tests: JSON from literal text and compact text of JSON.

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace ModelTest {

// A file beside the test's source: its folder is absolute, or relative to the folder the
// compiler ran in (a compiler cache with a base folder makes it so), which is the folder
// CTest runs the test in.
inline QString sourceFile(const char *testSource, const QString &name)
{
    return QFileInfo(QString::fromLocal8Bit(testSource)).absoluteDir().filePath(name);
}

inline QJsonObject object(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError && document.isObject(), "ModelTest::object", qPrintable(text));
    return document.object();
}

// Any JSON value, given as its text ("12", "null", "[1]"); "undefined" gives the undefined value.
inline QJsonValue value(const QString &text)
{
    if (text == QLatin1String("undefined"))
        return QJsonValue(QJsonValue::Undefined);
    return object(QStringLiteral("{\"v\": %1}").arg(text)).value(QStringLiteral("v"));
}

inline QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

inline QString compact(const QJsonValue &json)
{
    if (json.isObject())
        return compact(json.toObject());
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    QJsonObject wrapper{{QStringLiteral("v"), json}};
    const QString text = compact(wrapper);
    return text.mid(5, text.size() - 6);
}

} // namespace ModelTest
