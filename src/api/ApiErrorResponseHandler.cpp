#include "ApiErrorResponseHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace {

QVariantMap bodyValues(const QString &body)
{
    return QJsonDocument::fromJson(body.toUtf8()).object().toVariantMap();
}

} // namespace

ApiErrorResponseHandler *ApiErrorResponseHandler::instance()
{
    static ApiErrorResponseHandler handler;
    return &handler;
}

bool ApiErrorResponseHandler::isAuthenticationError(const QNetworkReply::NetworkError &error, const QString &body) const
{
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
    for (const char *name : {"error_description", "errorMessage", "code", "resultCode"}) {
        const QString text = values.value(QLatin1String(name)).toString();
        if (!text.isEmpty()) {
            message = text;
            break;
        }
    }
    const QVariant params = values.value(QStringLiteral("params"));
    if (params.type() == QVariant::Map) {
        const QString detail = params.toMap().value(QStringLiteral("message")).toString();
        if (!detail.isEmpty())
            message += QLatin1Char('\n') + detail;
    }
    const QString incident = values.value(QStringLiteral("incidentId")).toString();
    if (!incident.isEmpty())
        message += QStringLiteral("\nIncident ID: ") + incident;
    return message;
}
