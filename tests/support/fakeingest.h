#pragma once

#include "fakeservice.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// The reporting endpoint on 127.0.0.1 for the crash reporter's tests: the local fake
// service with the envelope path routed, and the envelopes it received read back.
//
//   FakeIngest ingest;
//   QVERIFY(ingest.start());
//   ingest.answer(FakeService::Reply(200));
//   options.dsn = ingest.dsn();
//   ... QTRY_COMPARE(ingest.envelopes().size(), 1);
class FakeIngest
{
public:
    static constexpr const char *publicKey = "0123456789abcdef0123456789abcdef";
    static constexpr const char *projectId = "1234567";

    struct Envelope
    {
        QJsonObject header;     // first line
        QJsonObject itemHeader; // second line
        QJsonObject event;      // the item, read by the length its header gives
        bool lengthMatches = false;
        QByteArray contentType;
        // Fields of the auth header ("sentry_key", "sentry_version", "sentry_client").
        QMap<QString, QString> auth;
    };

    FakeIngest();

    bool start() { return m_service.start(); }
    // On a socket already listening (see FakeService::start).
    bool start(qintptr t_listeningSocket) { return m_service.start(t_listeningSocket); }
    FakeService &service() { return m_service; }

    // "http://<public key>@127.0.0.1:<port>/<project id>"
    QString dsn() const { return dsnFor(m_service.port()); }
    static QString dsnFor(quint16 t_port);
    // "/api/<project id>/envelope/"
    static QByteArray envelopePath();

    // The answer to every envelope from now on (200 until set).
    void answer(const FakeService::Reply &t_reply);
    void answer(FakeService::Handler t_handler);

    // Every envelope received, in arrival order.
    QList<Envelope> envelopes() const;
    static Envelope parse(const FakeService::Request &t_request);

private:
    FakeService m_service;
};
