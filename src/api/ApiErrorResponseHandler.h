#pragma once

#include <QNetworkReply>
#include <QString>

// Sorts a failed REST reply into "the token is no longer accepted" and the text shown to
// the user. Stateless; one process-wide instance.
class ApiErrorResponseHandler
{
public:
    static ApiErrorResponseHandler *instance();
    virtual ~ApiErrorResponseHandler() = default;

    // True for an HTTP 401 whose body names an unauthenticated or invalid session.
    bool isAuthenticationError(const QNetworkReply::NetworkError &error, const QString &body) const;
    // The service's own description of the failure where the body holds one, else errorStr;
    // followed by the detail message and the incident id where the body holds them.
    QString errorMessage(const QString &errorStr, const QString &body) const;

private:
    ApiErrorResponseHandler() = default;
};
