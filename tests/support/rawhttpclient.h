#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

// One connection to a port on 127.0.0.1 that sends bytes exactly as given, for requests
// that no HTTP client library sends (garbage, half a request, a body where none belongs),
// and collects what comes back. Every wait runs the event loop, so a server in the same
// thread keeps working.
//
//   RawHttpClient client(port);
//   QVERIFY(client.send("GET /?state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
//   QVERIFY(client.waitForClosed());
//   QCOMPARE(client.status(), 400);
class RawHttpClient : public QObject
{
    Q_OBJECT
public:
    explicit RawHttpClient(quint16 port, QObject *parent = nullptr);

    // Waits for the connection, then writes the bytes.
    bool send(const QByteArray &bytes, int timeoutMs = 5000);
    // Runs the event loop until the other side has closed the connection.
    bool waitForClosed(int timeoutMs = 5000);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    QByteArray received() const { return m_received; }
    // The status code of the answer's status line; 0 before a status line arrived.
    int status() const;
    QByteArray header(const QByteArray &name) const;
    QByteArray body() const;

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};
