#include "crashreportsender.h"

#include "crashrecord.h"
#include "crashreporter.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

namespace {

// The envelope of one event: its header, the item header and the event.
QByteArray envelopeOf(QJsonObject t_event)
{
    // Events captured here carry their exception as one object; the endpoint reads a list.
    const QJsonObject exception = t_event.value(QStringLiteral("exception")).toObject();
    if (!exception.isEmpty() && !exception.contains(QStringLiteral("values")))
        t_event.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}});
    const QByteArray payload = QJsonDocument(t_event).toJson(QJsonDocument::Compact);
    const QJsonObject header{{QStringLiteral("event_id"), t_event.value(QStringLiteral("event_id"))},
                             {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("length"), payload.size()}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n'
           + QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

bool isTemporary(int t_status)
{
    return t_status == 408 || t_status == 429 || t_status >= 500;
}

} // namespace

CrashReportSender::CrashReportSender(const Settings &t_settings)
    : m_settings(t_settings),
      m_folder(t_settings.folder),
      m_retryTimer(this),
      m_deadline(this)
{
    // The timers are children so that they move to the sender's thread with it.
    m_retryTimer.setSingleShot(true);
    m_deadline.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { beginRound(true); });
    connect(&m_deadline, &QTimer::timeout, this, &CrashReportSender::endThread);
}

QByteArray CrashReportSender::clientName()
{
    return QByteArrayLiteral("orvexdesktop-crashreporter/") + CrashReporter::version;
}

void CrashReportSender::start()
{
    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &CrashReportSender::onFinished);
    convertCrashRecords();
    sendPending();
}

void CrashReportSender::convertCrashRecords()
{
    for (const QString &name : m_folder.crashRecords()) {
        QFile file(m_folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const CrashRecord record =
            CrashRecord::fromBytes(file.readAll(), file.fileTime(QFileDevice::FileModificationTime));
        file.close();
        if (!record.isValid()) {
            debugLog(QStringLiteral("crash record %1 is incomplete; removed").arg(name));
            m_folder.remove(name);
            continue;
        }
        QJsonObject event = record.toEvent(m_settings.fallbackScope);
        event.insert(QStringLiteral("event_id"), CrashReporter::newEventId());
        event.insert(QStringLiteral("platform"), QStringLiteral("native"));
        if (m_folder.store(event, record.timeSeconds() * 1000)) {
            m_folder.remove(name);
            debugLog(QStringLiteral("crash of signal %1 (%2) stored as event %3")
                         .arg(record.signalNumber())
                         .arg(CrashRecord::signalName(record.signalNumber()),
                              event.value(QStringLiteral("event_id")).toString()));
        }
    }
}

void CrashReportSender::sendPending()
{
    if (m_ended)
        return;
    if (m_reply) {
        m_again = true;
        return;
    }
    // After a failure of the endpoint itself new events wait for the delay too.
    if (m_endpointDown && m_retryTimer.isActive() && !m_finishing)
        return;
    beginRound(false);
}

void CrashReportSender::beginRound(bool t_withRefused)
{
    if (m_ended || m_reply)
        return;
    if (t_withRefused)
        m_refused.clear();
    m_round.clear();
    for (const QString &name : m_folder.events()) {
        if (!m_refused.contains(name))
            m_round << name;
    }
    m_again = false;
    sendNext();
}

void CrashReportSender::sendNext()
{
    while (m_network && !m_round.isEmpty()) {
        const QString name = m_round.takeFirst();
        QFile file(m_folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue; // removed meanwhile, as one of the oldest
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            debugLog(QStringLiteral("event file %1 is unreadable; removed").arg(name));
            m_folder.remove(name);
            continue;
        }
        QNetworkRequest request(m_settings.endpoint.envelopeUrl());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
        request.setHeader(QNetworkRequest::UserAgentHeader, clientName());
        request.setRawHeader(QByteArrayLiteral("X-Sentry-Auth"), m_settings.endpoint.authHeader(clientName()));
        int timeout = m_settings.transferTimeoutMs;
        if (m_finishing && m_deadline.isActive())
            timeout = qMin(timeout, qMax(1, m_deadline.remainingTime()));
        request.setTransferTimeout(timeout);
        m_sending = name;
        m_reply = m_network->post(request, envelopeOf(document.object()));
        return;
    }
    roundDone();
}

void CrashReportSender::onFinished(QNetworkReply *t_reply)
{
    t_reply->deleteLater();
    if (t_reply != m_reply)
        return; // given up on already
    m_reply = nullptr;
    const int status = t_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (t_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        m_folder.remove(m_sending);
        m_failures = 0;
        m_endpointDown = false;
        debugLog(QStringLiteral("event sent: %1").arg(m_sending));
        sendNext();
    } else if (status >= 300 && !isTemporary(status)) {
        debugLog(QStringLiteral("event refused with HTTP %1, kept: %2").arg(status).arg(m_sending));
        m_refused.insert(m_sending);
        sendNext();
    } else {
        const QString reason = status > 0 ? QStringLiteral("HTTP %1").arg(status) : t_reply->errorString();
        m_round.clear();
        m_endpointDown = true;
        retryLater(QStringLiteral("event not sent (%1), kept: %2").arg(reason, m_sending));
    }
}

void CrashReportSender::roundDone()
{
    if (m_finishing) {
        endThread();
    } else if (m_again) {
        beginRound(false);
    } else if (!m_refused.isEmpty() && !m_retryTimer.isActive()) {
        retryLater(QStringLiteral("refused events kept"));
    }
}

void CrashReportSender::retryLater(const QString &t_reason)
{
    if (m_finishing) {
        debugLog(t_reason);
        endThread();
        return;
    }
    ++m_failures;
    qint64 delay = m_settings.retryDelayMs;
    for (int i = 1; i < m_failures && delay < m_settings.maxRetryDelayMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_settings.maxRetryDelayMs);
    m_retryTimer.start(static_cast<int>(delay));
    debugLog(QStringLiteral("%1; next try in %2 ms").arg(t_reason).arg(delay));
}

void CrashReportSender::finish(int t_boundMs)
{
    if (m_ended)
        return;
    m_finishing = true;
    m_retryTimer.stop();
    m_deadline.start(qMax(0, t_boundMs));
    if (!m_reply)
        beginRound(true);
}

void CrashReportSender::stop()
{
    endThread();
}

void CrashReportSender::endThread()
{
    if (m_ended)
        return;
    m_ended = true;
    m_retryTimer.stop();
    m_deadline.stop();
    m_round.clear();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->abort();
        debugLog(QStringLiteral("delivery given up, kept: %1").arg(m_sending));
    }
    thread()->quit();
}

void CrashReportSender::debugLog(const QString &t_message) const
{
    if (m_settings.debug)
        qDebug().noquote() << "[sentry]" << t_message;
}
