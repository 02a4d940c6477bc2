/*
 * Reads the JSON body of a failed REST reply for two purposes: to tell whether the session is no
 * longer accepted, and to build the message shown to the user. It also produces a loggable copy of
 * the body with credentials replaced by "(redacted)". Redaction works on two levels. redactedJson
 * walks the JSON structure and blanks the whole value of any member whose key names a credential.
 * Every other string passes through the pattern-based redacted.
 */
#include "ApiErrorResponseHandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

namespace {

// The same marker is used when a whole member is blanked and when a credential is replaced inside
// a text.
const QString redactedValue = QStringLiteral("(redacted)");

QVariantMap bodyValues(const QString &body)
{
    // Invalid JSON or a top-level array gives an empty object. Every lookup then yields an empty
    // string, and callers fall back to their defaults.
    return QJsonDocument::fromJson(body.toUtf8()).object().toVariantMap();
}

bool namesCredential(const QString &t_name)
{
    // The pattern matches anywhere in the name and ignores case, so "refresh_token",
    // "X-Authorization" and "userPassword" all match. It is static so that it is compiled only
    // once.
    static const QRegularExpression credential(QStringLiteral("token|authori[sz]ation|password|secret|bearer|cookie"),
                                               QRegularExpression::CaseInsensitiveOption);
    return credential.match(t_name).hasMatch();
}

QJsonValue redactedJson(const QJsonValue &t_value)
{
    // Numbers, booleans and null fall through unchanged. Only strings can carry a credential
    // inside their text.
    if (t_value.isString())
        return ApiErrorResponseHandler::redacted(t_value.toString());
    if (t_value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : t_value.toArray())
            array.append(redactedJson(element));
        return array;
    }
    if (t_value.isObject()) {
        QJsonObject object = t_value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = namesCredential(it.key()) ? QJsonValue(redactedValue) : redactedJson(it.value());
        return object;
    }
    return t_value;
}

} // namespace

ApiErrorResponseHandler *ApiErrorResponseHandler::instance()
{
    static ApiErrorResponseHandler handler;
    return &handler;
}

bool ApiErrorResponseHandler::isAuthenticationError(const QNetworkReply::NetworkError &error, const QString &body) const
{
    // Only an authentication-required error qualifies. A 401 whose body carries any other code
    // returns false.
    if (error != QNetworkReply::AuthenticationRequiredError)
        return false;
    const QString code = bodyValues(body).value(QStringLiteral("error")).toString();
    return code.compare(QLatin1String("not_authenticated"), Qt::CaseInsensitive) == 0
           || code.compare(QLatin1String("invalid_session_key"), Qt::CaseInsensitive) == 0;
}

QString ApiErrorResponseHandler::errorMessage(const QString &errorStr, const QString &body) const
{
    const QVariantMap values = bodyValues(body);
    QString message = errorStr;
    // The first non-empty key in this order wins. A body that holds both "errorMessage" and "code"
    // shows the errorMessage. If none of the keys is present, errorStr stays.
    for (const char *name : {"error_description", "errorMessage", "code", "resultCode"}) {
        const QString text = values.value(QLatin1String(name)).toString();
        if (!text.isEmpty()) {
            message = text;
            break;
        }
    }
    const QVariant params = values.value(QStringLiteral("params"));
    // The detail is used only when "params" is a JSON object that holds a non-empty "message".
    if (params.type() == QVariant::Map) {
        const QString detail = params.toMap().value(QStringLiteral("message")).toString();
        if (!detail.isEmpty())
            message += QLatin1Char('\n') + detail;
    }
    const QString incident = values.value(QStringLiteral("incidentId")).toString();
    // With errorStr "Host error" and the body {"code":"E1","incidentId":"abc"}, the result is
    // "E1\nIncident ID: abc".
    if (!incident.isEmpty())
        message += QStringLiteral("\nIncident ID: ") + incident;
    return message;
}

QString ApiErrorResponseHandler::redacted(const QString &t_text)
{
    // "access_token=...", "Authorization: Bearer ...", "refresh_token": "..." in a text
    // the service quotes, then a scheme's credential wherever it stands.
    static const QRegularExpression assigned(
        QStringLiteral("(\\w*(?:token|authori[sz]ation|password|secret|cookie)\\w*\"?)(\\s*[:=]\\s*\"?)"
                       "((?:bearer|basic|token)\\s+)?[^\\s\"',;&]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("\\b(bearer|basic)(\\s+)[^\\s\"',;&]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = t_text;
    // "Authorization: Bearer xyz" keeps its name, separator and scheme and becomes "Authorization:
    // Bearer (redacted)".
    text.replace(assigned, QStringLiteral("\\1\\2\\3") + redactedValue);
    // The second pass catches a scheme credential that has no named key: "sent Basic abc123 then"
    // becomes "sent Basic (redacted) then". When it meets text the first pass already redacted, it
    // writes the same marker again.
    text.replace(scheme, QStringLiteral("\\1\\2") + redactedValue);
    return text;
}

QString ApiErrorResponseHandler::loggableBody(const QByteArray &t_body)
{
    // A body of exactly loggedBodyMaxBytes is still accepted. An empty result means nothing is
    // logged.
    if (t_body.isEmpty() || t_body.size() > loggedBodyMaxBytes)
        return QString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(t_body, &error);
    // HTML pages and plain text fail to parse here, so no part of them reaches the log.
    if (error.error != QJsonParseError::NoError)
        return QString();
    const QJsonValue clean = redactedJson(document.isArray() ? QJsonValue(document.array()) : document.object());
    // The redacted value is wrapped again in the same kind of document it came from, array or
    // object.
    const QJsonDocument shown = clean.isArray() ? QJsonDocument(clean.toArray()) : QJsonDocument(clean.toObject());
    return QString::fromUtf8(shown.toJson(QJsonDocument::Compact));
}
