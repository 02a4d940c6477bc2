/*
 * Delivers stored crash events to the reporting endpoint on the sender's own thread, one request
 * at a time. start, sendPending and finish each lead into beginRound, which takes a snapshot of
 * the folder's events. sendNext posts the first readable one, and onFinished then either continues
 * with the next or ends the round through retryLater. The folder holds the time of the next try
 * across starts, and m_endpointDown, m_failures and m_serverAsked carry the backoff between
 * rounds. endThread is the only way out: it is guarded by m_ended and quits the thread that the
 * object lives on.
 */
#include "crashreportsender.h"

#include "crashrecord.h"
#include "crashreporter.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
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
    // Only a non-empty exception object without "values" is wrapped, so an event already in list
    // form is sent as it stands.
    if (!exception.isEmpty() && !exception.contains(QStringLiteral("values")))
        t_event.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}});
    // The item header's "length" is the byte size of this compact payload, so the event must not
    // be serialised again after this line.
    const QByteArray payload = QJsonDocument(t_event).toJson(QJsonDocument::Compact);
    const QJsonObject header{{QStringLiteral("event_id"), t_event.value(QStringLiteral("event_id"))},
                             {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("length"), payload.size()}};
    // There are three newline-terminated lines: the envelope header, the item header and the
    // event.
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n'
           + QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

// The answers that may succeed later are 408, 429 and every status from 500 up. onFinished treats
// any other 4xx as final.
bool isTemporary(int t_status)
{
    return t_status == 408 || t_status == 429 || t_status >= 500;
}

// The wait that a "Retry-After" header asks for, in seconds or as an HTTP date; -1 without
// one that can be read.
qint64 retryAfterMs(const QNetworkReply *t_reply)
{
    // A value such as "120" means 120000 ms, and "100000" is capped at 86400 s, which is 86400000
    // ms. A negative number gives -1.
    const QByteArray value = t_reply->rawHeader(QByteArrayLiteral("Retry-After")).trimmed();
    if (value.isEmpty())
        return -1;
    bool isNumber = false;
    const qint64 seconds = value.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? -1 : qMin<qint64>(seconds, CrashReportSender::maxRetryAfterMs / 1000) * 1000;
    // The C locale keeps the English day and month names parseable whatever the system language
    // is.
    QDateTime date =
        QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return -1;
    // The header's time is in GMT, so the parsed time is read as UTC before it is compared with
    // now. A date already past gives 0, which retryLater treats as no request.
    date.setTimeSpec(Qt::UTC);
    return qBound<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(date), CrashReportSender::maxRetryAfterMs);
}

} // namespace

// The retry timer calls beginRound directly, so the wait check in sendPending does not apply once
// a delay has run out. The deadline ends the thread whatever is in flight.
CrashReportSender::CrashReportSender(const Settings &t_settings)
    : m_settings(t_settings),
      m_folder(t_settings.folder),
      m_retryTimer(this),
      m_deadline(this)
{
    // The timers are children so that they move to the sender's thread with it.
    m_retryTimer.setSingleShot(true);
    m_deadline.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &CrashReportSender::beginRound);
    connect(&m_deadline, &QTimer::timeout, this, &CrashReportSender::endThread);
}

QByteArray CrashReportSender::clientName()
{
    // The client name is a fixed prefix followed by CrashReporter::version, and it is used in both
    // the User-Agent and the auth header.
    return QByteArrayLiteral("orvexdesktop-crashreporter/") + CrashReporter::version;
}

void CrashReportSender::start()
{
    // The network manager is created here rather than in the constructor, so that it belongs to
    // the thread the sender was moved to.
    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &CrashReportSender::onFinished);
    bool serverAsked = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With a maxRetryDelayMs of 1800000, a stored try 10 minutes ahead waits 600000 ms. A try 5
    // hours ahead is rewritten to now plus 1800000 and waits that long, unless the endpoint asked,
    // in which case the bound is 86400000.
    const qint64 wait = m_folder.nextTry(&serverAsked) - now;
    if (wait > 0) {
        // A time beyond the longest delay comes of a clock set back since or a damaged file:
        // it is stored as that delay, or every start would wait the whole delay again.
        const qint64 bound = qMax<qint64>(m_settings.maxRetryDelayMs, serverAsked ? maxRetryAfterMs : 0);
        if (wait > bound)
            m_folder.setNextTry(now + bound, serverAsked);
        // The bound is at most 86400000, so the cast to int cannot overflow.
        const int delay = static_cast<int>(qMin(wait, bound));
        // Marking the endpoint as down makes events captured in the meantime wait for this timer
        // too.
        m_endpointDown = true;
        m_serverAsked = serverAsked;
        m_retryTimer.start(delay);
        debugLog(QStringLiteral("an earlier run failed to deliver; next try in %1 ms").arg(delay));
        return;
    }
    sendPending();
}

void CrashReportSender::convertCrashRecords(const Settings &t_settings)
{
    const CrashEventFolder folder(t_settings.folder);
    // A record file that cannot be opened is kept for the next start. Only a record that fails to
    // parse is deleted.
    for (const QString &name : folder.crashRecords()) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const CrashRecord record =
            CrashRecord::fromBytes(file.readAll(), file.fileTime(QFileDevice::FileModificationTime));
        file.close();
        if (!record.isValid()) {
            debugLog(t_settings.debug, QStringLiteral("crash record %1 is incomplete; removed").arg(name));
            folder.remove(name);
            continue;
        }
        QJsonObject event = record.toEvent(t_settings.fallbackScope);
        event.insert(QStringLiteral("event_id"), CrashReporter::newEventId());
        event.insert(QStringLiteral("platform"), QStringLiteral("native"));
        // The event is stored with the crash's own time in milliseconds and as Kind::Crash. The
        // record is deleted only after the store succeeds, so a failed store never loses the
        // crash.
        if (folder.store(event, record.timeSeconds() * 1000, CrashEventFolder::Kind::Crash)) {
            folder.remove(name);
            debugLog(t_settings.debug, QStringLiteral("crash of signal %1 (%2) stored as event %3")
                                           .arg(record.signalNumber())
                                           .arg(CrashRecord::signalName(record.signalNumber()),
                                                event.value(QStringLiteral("event_id")).toString()));
        } else {
            debugLog(t_settings.debug, QStringLiteral("crash record %1 kept: its event could not be stored").arg(name));
        }
    }
}

void CrashReportSender::sendPending()
{
    // After endThread, further events are left in the folder for the next start.
    if (m_ended)
        return;
    if (m_reply) {
        // While a request is in flight, m_again makes roundDone begin a fresh round, which picks
        // up the new file.
        m_again = true;
        return;
    }
    // After a failure of the endpoint itself new events wait for the delay too.
    if (m_endpointDown && m_retryTimer.isActive() && !m_finishing)
        return;
    beginRound();
}

void CrashReportSender::beginRound()
{
    // A retry or finish that arrives during a request does nothing. The round in progress
    // continues.
    if (m_ended || m_reply)
        return;
    // This is a snapshot of the file names. Events stored later wait for the next round, and
    // m_again is cleared because this snapshot already covers them.
    m_round = m_folder.events();
    m_again = false;
    sendNext();
}

void CrashReportSender::sendNext()
{
    // Files that vanished are skipped and unparseable ones are deleted, so the loop posts at most
    // one request and returns. The rest of the round goes on from onFinished.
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
        // While finishing, each request is limited to what is left of the close deadline. It is at
        // least 1 ms, because a transfer timeout of 0 would turn the timeout off.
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
    // The reply is always freed. A reply that endThread aborted comes back here with m_reply
    // already null and is ignored.
    t_reply->deleteLater();
    if (t_reply != m_reply)
        return; // given up on already
    m_reply = nullptr;
    const int status = t_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (t_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        m_folder.remove(m_sending);
        // The stored next-try time is cleared only when there was one, which spares a folder write
        // on every ordinary success.
        if (m_endpointDown || m_failures > 0)
            m_folder.clearNextTry();
        m_failures = 0;
        m_endpointDown = false;
        m_serverAsked = false;
        debugLog(QStringLiteral("event sent: %1").arg(m_sending));
        sendNext();
    } else if (status >= 400 && status < 500 && !isTemporary(status)) {
        // Sending it again would only be refused again, at every delay and every start. A
        // redirect is no such answer: the event waits, as for an endpoint that is down.
        m_folder.remove(m_sending);
        debugLog(QStringLiteral("event refused with HTTP %1, removed: %2").arg(status).arg(m_sending));
        sendNext();
    } else {
        // A status of 0 means no HTTP answer came, such as a connection error or a timeout, so
        // Qt's error text is logged instead.
        const QString reason = status > 0 ? QStringLiteral("HTTP %1").arg(status) : t_reply->errorString();
        // The rest of the round is dropped. The failed event stays and is retried first, since
        // rounds go oldest first.
        m_round.clear();
        m_endpointDown = true;
        retryLater(QStringLiteral("event not sent (%1), kept: %2").arg(reason, m_sending),
                   status == 429 || status == 503 ? retryAfterMs(t_reply) : -1);
    }
}

void CrashReportSender::roundDone()
{
    // Finishing ends the thread after one round, even if events arrived meanwhile. Otherwise,
    // without m_again, the sender stays idle until the next sendPending.
    if (m_finishing) {
        endThread();
    } else if (m_again) {
        beginRound();
    }
}

void CrashReportSender::retryLater(const QString &t_reason, qint64 t_retryAfterMs)
{
    // With retryDelayMs 30000, failures 1, 2 and 3 give 30000, 60000 and 120000. The seventh would
    // be 1920000, so it is capped at 1800000. The loop also stops doubling once the limit is
    // reached.
    ++m_failures;
    qint64 delay = m_settings.retryDelayMs;
    for (int i = 1; i < m_failures && delay < m_settings.maxRetryDelayMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_settings.maxRetryDelayMs);
    // "Retry-After" only ever lengthens the delay: a zero, or a date that the clock here
    // has passed already, would otherwise have the endpoint asked again at once, without end.
    m_serverAsked = t_retryAfterMs > 0;
    if (m_serverAsked)
        delay = qMax<qint64>(delay, qMin<qint64>(t_retryAfterMs, maxRetryAfterMs));
    // The try time is written even while finishing, so that the next start respects the backoff.
    m_folder.setNextTry(QDateTime::currentMSecsSinceEpoch() + delay, m_serverAsked);
    if (m_finishing) {
        debugLog(t_reason);
        endThread();
        return;
    }
    m_retryTimer.start(static_cast<int>(delay));
    debugLog(QStringLiteral("%1; next try in %2 ms").arg(t_reason).arg(delay));
}

void CrashReportSender::finish(int t_boundMs)
{
    if (m_ended)
        return;
    m_finishing = true;
    // This is read before the timer is stopped, because stopping it would hide a wait the endpoint
    // asked for that is still running.
    const bool waitAsked = m_serverAsked && m_retryTimer.isActive();
    m_retryTimer.stop();
    // A negative bound becomes 0, which ends the thread on the next pass of the event loop unless
    // the round finishes first.
    m_deadline.start(qMax(0, t_boundMs));
    if (waitAsked) {
        debugLog(QStringLiteral("the endpoint asked to wait; what waits is kept"));
        endThread();
    } else if (!m_reply) {
        // With a reply in flight, the running round continues under the deadline and ends through
        // roundDone.
        beginRound();
    }
}

void CrashReportSender::stop()
{
    endThread();
}

void CrashReportSender::endThread()
{
    if (m_ended)
        return;
    // m_ended is set before abort, so any reentrant call into sendPending, beginRound or finish
    // returns at once.
    m_ended = true;
    m_retryTimer.stop();
    m_deadline.stop();
    m_round.clear();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->abort();
        debugLog(QStringLiteral("delivery given up, kept: %1").arg(m_sending));
    }
    // Quitting stops the event loop of the thread this object was moved to. It does not stop the
    // caller's thread.
    thread()->quit();
}

void CrashReportSender::debugLog(const QString &t_message) const
{
    debugLog(m_settings.debug, t_message);
}

void CrashReportSender::debugLog(bool t_debug, const QString &t_message)
{
    if (t_debug)
        qDebug().noquote() << "[sentry]" << t_message;
}
