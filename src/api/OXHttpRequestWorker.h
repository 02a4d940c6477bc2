#pragma once

#include "OXHttpRequestInput.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

namespace Orvex {

// Sends one request described by an OXHttpRequestInput through a network manager of its
// own and keeps the reply's body, error value and error text for the endpoint callback
// connected to on_execution_finished. One worker per request; its receiver deletes it later.
//
// Failures never raise: every request ends with on_execution_finished, also when the
// transport fails, the transfer stalls for longer than transferTimeoutMs(), the whole
// request takes longer than deadlineMs() (a reply that trickles in never stalls), its
// answer grows beyond replyMaxBytes(), or the service redirects to another origin.
// Server-side errors (5xx) are reported to the crash reporter, one event per request.
// Every failure is logged once, with the URL and the error text without their query, the
// HTTP status, the content type and no more of the body than a short JSON answer with its
// credentials blanked out (ApiErrorResponseHandler::loggableBody).
class OXHttpRequestWorker : public QObject
{
    Q_OBJECT

public:
    QByteArray response;
    QNetworkReply::NetworkError error_type;
    QString error_str;
    QNetworkAccessManager *networkManager;
    // What the reply said of itself, for the log of an answer that cannot be read: its HTTP
    // status (0 without one) and its Content-Type header (empty without one).
    int httpStatus = 0;
    QString contentType;

    explicit OXHttpRequestWorker(QObject *parent = nullptr);
    ~OXHttpRequestWorker() override;

    void execute(OXHttpRequestInput *input);
    static QString dispositionParameter(const QString &name, const QString &value);

    // How long a transfer may stall before it ends with QNetworkReply::TimeoutError.
    // Every worker created afterwards uses the value; it starts at the build's setting.
    static int transferTimeoutMs();
    static void setTransferTimeoutMs(int t_timeoutMs);
    // How long a request may take from sending to its last byte before it is abandoned
    // with QNetworkReply::TimeoutError; 0 sets no deadline. Every worker created afterwards
    // uses the value; it starts at the build's setting.
    static int deadlineMs();
    static void setDeadlineMs(int t_deadlineMs);
    // The largest answer body held in memory; a longer one ends the request with
    // QNetworkReply::UnknownContentError and no body. Every worker created afterwards uses
    // the value; it starts at the build's setting.
    static qint64 replyMaxBytes();
    static void setReplyMaxBytes(qint64 t_maxBytes);
    // The URL without what may carry a code, a token, a signature or what a user searched
    // for (query, fragment, user information): the form in which addresses are logged,
    // shown in error texts and reported.
    static QString loggableUrl(const QUrl &t_url);

Q_SIGNALS:
    void on_execution_finished(OXHttpRequestWorker *worker);

public Q_SLOTS:
    void on_manager_finished(QNetworkReply *reply);

private:
    void reportServerError(const QNetworkReply *reply);
    void abandonAtDeadline();
    bool exceedsBound(const QNetworkReply *reply) const;
    void abandonIfTooLarge();
    void logFailure(const QNetworkReply *reply) const;

    int m_transferTimeoutMs;
    int m_deadlineMs;
    qint64 m_replyMaxBytes;
    QTimer *m_deadline = nullptr;
    QNetworkReply *m_reply = nullptr;
    bool m_deadlinePassed = false;
    bool m_replyTooLarge = false;
};

} // namespace Orvex
