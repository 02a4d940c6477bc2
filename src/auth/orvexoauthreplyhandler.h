#pragma once

#include <QByteArray>
#include <QHash>
#include <QOAuthOobReplyHandler>
#include <QString>

class QTcpServer;
class QTcpSocket;

// The loopback listener of the sign-in, on 127.0.0.1 only, and the parser of the token
// and refresh replies. It reports every token or refresh reply that brings no usable
// token through onRequestError.
//
// The listener answers every request on its own connection and never stops for one: the
// redirect of the running sign-in (path "/", the expected state) with the callback page,
// anything else (another state or none, another method or path, a body, a malformed or
// oversized request) with a short plain page of status 400. Only a redirect that carries
// the expected state reaches callbackReceived, so an older browser tab or any local page
// that finds the port cannot disturb the sign-in under way.
class OrvexOAuthReplyHandler : public QOAuthOobReplyHandler
{
    Q_OBJECT
public:
    // Listens on 127.0.0.1 at the port; port 0 lets the system choose one.
    OrvexOAuthReplyHandler(quint16 port, QObject *parent);
    ~OrvexOAuthReplyHandler() override;

    // "http://127.0.0.1:<port>/"
    QString callback() const override;

    bool listen(quint16 t_port);
    void close();
    bool isListening() const;
    quint16 port() const;

    QString callbackText() const { return m_callbackText; }
    void setCallbackText(const QString &t_callbackText);
    // The state of the authorization request; until it is set every redirect is refused.
    void setExpectedState(const QString &t_state);

Q_SIGNALS:
    void onRequestError(QString error);

protected:
    void networkReplyFinished(QNetworkReply *reply) override;

private:
    struct Connection
    {
        QByteArray buffer;
        QByteArray method;
        QByteArray target;
        // Bytes of a request body still to come before the answer; -1 while no body.
        qint64 bodyLeft = -1;
        bool answered = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *t_socket);
    // Answers a complete request without a body.
    void answerRequest(QTcpSocket *t_socket);
    // The 400 page, with a log line that leaves the query out.
    void refuse(QTcpSocket *t_socket, const char *t_reason);
    void answer(QTcpSocket *t_socket, const QByteArray &t_status, const QByteArray &t_contentType,
                const QByteArray &t_body);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection> m_connections;
    QString m_callbackText;
    QString m_expectedState;
};
