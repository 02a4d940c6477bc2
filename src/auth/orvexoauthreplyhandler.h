#pragma once

#include <QOAuthHttpServerReplyHandler>

// The loopback listener of the sign-in, on 127.0.0.1 only. It reports every token or
// refresh reply that brings no usable token through onRequestError.
class OrvexOAuthReplyHandler : public QOAuthHttpServerReplyHandler
{
    Q_OBJECT
public:
    OrvexOAuthReplyHandler(quint16 port, QObject *parent);

    QString callback() const override;

Q_SIGNALS:
    void onRequestError(QString error);

protected:
    void networkReplyFinished(QNetworkReply *reply) override;
};
