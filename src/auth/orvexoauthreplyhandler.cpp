#include "orvexoauthreplyhandler.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>

OrvexOAuthReplyHandler::OrvexOAuthReplyHandler(quint16 port, QObject *parent)
    // Only this constructor binds to 127.0.0.1; the one taking just the port listens on
    // every interface.
    : QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), port, parent)
{}

QString OrvexOAuthReplyHandler::callback() const
{
    const QString url = QOAuthHttpServerReplyHandler::callback();
    qDebug() << "Callback" << url;
    return url;
}

void OrvexOAuthReplyHandler::networkReplyFinished(QNetworkReply *reply)
{
    const QString error = tr("Error occurred during authorization. Please try to sign in again.");
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "networkReplyFinished error:"
                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        Q_EMIT onRequestError(error);
        QOAuthHttpServerReplyHandler::networkReplyFinished(reply);
        return;
    }
    // A reply that the library cannot parse, or one without an access token, ends the
    // request as surely as a failed one; the caller must hear of it.
    bool delivered = false;
    const QMetaObject::Connection watch =
        connect(this, &QAbstractOAuthReplyHandler::tokensReceived, this, [&delivered](const QVariantMap &tokens) {
            delivered = !tokens.value(QStringLiteral("access_token")).toString().isEmpty();
        });
    QOAuthHttpServerReplyHandler::networkReplyFinished(reply);
    disconnect(watch);
    if (!delivered) {
        qDebug() << "networkReplyFinished: no access token in the reply";
        Q_EMIT onRequestError(error);
    }
}
