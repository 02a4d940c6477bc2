#pragma once

#include <QByteArray>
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

    // What of a failed answer's body goes to the log: a JSON object or array of at most
    // loggedBodyMaxBytes, compact, with the values of members named like a token, an
    // authorization, a password or a secret and every "Bearer ..." or "token=..." text
    // inside other strings blanked out; empty for anything else (an HTML page, plain text,
    // a longer answer), which is not logged at all.
    static QString loggableBody(const QByteArray &t_body);
    static constexpr int loggedBodyMaxBytes = 1024;
    // The text with every credential it names blanked out, as in loggableBody.
    static QString redacted(const QString &t_text);

private:
    ApiErrorResponseHandler() = default;
};
