/*
 * Appends everything the socket reads to one buffer. Status, header and body reparse that buffer
 * on each call, so they reflect whatever has arrived so far.
 */
#include "rawhttpclient.h"

#include <QHostAddress>
#include <QList>
#include <QTest>

RawHttpClient::RawHttpClient(quint16 port, QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_received += m_socket.readAll(); });
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

bool RawHttpClient::send(const QByteArray &bytes, int timeoutMs)
{
    // qWaitFor runs the event loop while polling, which lets the constructor's connect attempt
    // finish.
    if (!QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return false;
    if (m_socket.write(bytes) != bytes.size())
        return false;
    m_socket.flush();
    return true;
}

bool RawHttpClient::waitForClosed(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

int RawHttpClient::status() const
{
    const int lineEnd = m_received.indexOf("\r\n");
    const QList<QByteArray> parts = m_received.left(lineEnd).split(' ');
    // With no line end yet, lineEnd is -1, so a partial status line yields 0. 'HTTP/1.1 404 Not
    // Found' yields 404.
    if (lineEnd < 0 || parts.size() < 2 || !parts.first().startsWith("HTTP/"))
        return 0;
    return parts.at(1).toInt();
}

QByteArray RawHttpClient::header(const QByteArray &name) const
{
    const int end = m_received.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = m_received.left(end).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0 && lines.at(i).left(colon).trimmed().toLower() == name.toLower())
            return lines.at(i).mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray RawHttpClient::body() const
{
    const int end = m_received.indexOf("\r\n\r\n");
    // Skips the four bytes of the blank line.
    return end < 0 ? QByteArray() : m_received.mid(end + 4);
}
