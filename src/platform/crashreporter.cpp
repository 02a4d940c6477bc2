/*
 * Runs crash and error reporting for the process from one shared instance. It keeps the scope
 * (user, extras and tags with release and environment) and hands it to CrashHandler as compact
 * JSON on every change. At init it turns records of earlier crashes into events, installs the
 * handler and runs a CrashReportSender on a thread of its own. captureEvent completes an event
 * with the scope, stores it in the database folder and asks the sender to send what waits. close,
 * aboutToQuit and the exit routine stop the sender; only close also removes the handler.
 */
#include "crashreporter.h"

#include "crasheventfolder.h"
#include "crashhandler.h"
#include "crashreportendpoint.h"
#include "crashreportsender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QThread>
#include <QUuid>

namespace {

// Object b's members laid over a's.
QJsonObject merged(QJsonObject t_base, const QJsonObject &t_over)
{
    for (auto it = t_over.begin(); it != t_over.end(); ++it)
        t_base.insert(it.key(), it.value());
    return t_base;
}

CrashReportSender::Settings senderSettings(const CrashReporterOptions &t_options)
{
    CrashReportSender::Settings settings;
    settings.folder = t_options.databasePath;
    settings.fallbackScope = QJsonObject{{QStringLiteral("release"), t_options.release},
                                         {QStringLiteral("environment"), t_options.environment}};
    settings.transferTimeoutMs = t_options.transferTimeoutMs;
    settings.retryDelayMs = t_options.retryDelayMs;
    settings.maxRetryDelayMs = t_options.maxRetryDelayMs;
    settings.debug = t_options.debug;
    return settings;
}

} // namespace

CrashReporter *CrashReporter::instance()
{
    static CrashReporter reporter;
    return &reporter;
}

bool CrashReporter::init(const CrashReporterOptions &options)
{
    // A second init first stops the running sender without flushing and removes the handler, so
    // the old sender is gone before the new one starts.
    if (m_running) {
        stopSender(false);
        CrashHandler::uninstall();
        m_running = false;
    }
    m_user = QJsonObject();
    m_extras = QJsonObject();
    m_tags = QJsonObject();
    m_options = options;
    const CrashEventFolder folder(options.databasePath);
    if (!folder.prepare()) {
        debugLog(QStringLiteral("database folder cannot be used"));
        return false;
    }
    // Set before scopeChanged, which does nothing otherwise, so the handler carries the scope from
    // its first moment.
    m_running = true;
    scopeChanged();
    // Before this run's own handler is installed; reports or not, a record never waits for
    // a start that can send.
    CrashReportSender::convertCrashRecords(senderSettings(m_options));
    // A failed install still lets init return true: events are stored and sent, only crashes go
    // unrecorded.
    if (CrashHandler::install(
            folder.recordPathFor(QCoreApplication::applicationPid(), QDateTime::currentMSecsSinceEpoch())))
        debugLog(QStringLiteral("crash handler installed"));
    else
        debugLog(QStringLiteral("crash handler not installed: the database path is too long"));
    startSender();
    debugLog(QStringLiteral("started"));
    return true;
}

void CrashReporter::close()
{
    stopSender(true);
    CrashHandler::uninstall();
    if (m_running)
        debugLog(QStringLiteral("closed"));
    m_running = false;
    m_user = QJsonObject();
    m_extras = QJsonObject();
    m_tags = QJsonObject();
}

bool CrashReporter::isRunning() const
{
    return m_running;
}

void CrashReporter::startSender()
{
    const CrashReportEndpoint endpoint = CrashReportEndpoint::fromDsn(m_options.dsn);
    if (!endpoint.isValid()) {
        debugLog(QStringLiteral("the DSN names no endpoint that can be used; reports are kept, not sent"));
        return;
    }
    CrashReportSender::Settings settings = senderSettings(m_options);
    settings.endpoint = endpoint;

    m_senderThread = new QThread;
    m_senderThread->setObjectName(QStringLiteral("crash report sender"));
    m_sender = new CrashReportSender(settings);
    m_sender->moveToThread(m_senderThread);
    // The direct connection runs prepareThread on the new thread itself as it starts, giving it an
    // alternate signal stack before any work.
    QObject::connect(m_senderThread, &QThread::started, m_senderThread, &CrashHandler::prepareThread,
                     Qt::DirectConnection);
    // The sender is deleted once its thread has finished, so stopSender deletes only the thread.
    QObject::connect(m_senderThread, &QThread::finished, m_sender, &QObject::deleteLater);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        // The session stops reporting only when the process exits, long after the event
        // loop: what waits is sent while the application still runs.
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_senderThread, [this] { stopSender(true); });
        // The static keeps the post routine to one registration per process, however often init
        // runs.
        static const bool routineAdded = [] {
            qAddPostRoutine(stopSenderAtExit);
            return true;
        }();
        Q_UNUSED(routineAdded)
    }
    m_senderThread->start();
    // Queued, so start runs on the sender's thread once its event loop is up.
    QMetaObject::invokeMethod(m_sender, &CrashReportSender::start, Qt::QueuedConnection);
}

void CrashReporter::stopSender(bool t_flush)
{
    // Members are cleared before waiting, so a second call, such as aboutToQuit followed by the
    // post routine, returns at once. A negative closeTimeoutMs counts as 0; with a bound of 2000
    // ms the wait lasts at most 3000 ms.
    if (!m_senderThread)
        return;
    QThread *thread = m_senderThread;
    CrashReportSender *sender = m_sender;
    m_senderThread = nullptr;
    m_sender = nullptr;
    const int bound = qMax(0, m_options.closeTimeoutMs);
    if (t_flush)
        QMetaObject::invokeMethod(
            sender, [sender, bound] { sender->finish(bound); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(sender, &CrashReportSender::stop, Qt::QueuedConnection);
    // The sender ends its thread itself within the bound; the margin covers a busy machine.
    if (thread->wait(static_cast<unsigned long>(bound) + 1000)) {
        delete thread;
    } else {
        // Never hold up the exit: the thread is left to the end of the process.
        debugLog(QStringLiteral("sender did not stop in time"));
    }
}

void CrashReporter::stopSenderAtExit()
{
    // The sender's thread must be gone with the application object: what Qt's networking
    // keeps process-wide does not outlive it. The crash handler stays until close.
    instance()->stopSender(false);
}

void CrashReporter::setUser(const QJsonObject &user)
{
    m_user = user;
    scopeChanged();
}

void CrashReporter::setExtra(const QString &key, const QJsonValue &value)
{
    m_extras.insert(key, value);
    scopeChanged();
}

void CrashReporter::removeExtra(const QString &key)
{
    m_extras.remove(key);
    scopeChanged();
}

void CrashReporter::setTag(const QString &key, const QString &value)
{
    m_tags.insert(key, value);
    scopeChanged();
}

void CrashReporter::scopeChanged() const
{
    // Before init or after close nothing is handed to the handler; user is left out while empty.
    if (!m_running)
        return;
    QJsonObject scope{{QStringLiteral("release"), m_options.release},
                      {QStringLiteral("environment"), m_options.environment},
                      {QStringLiteral("extra"), m_extras},
                      {QStringLiteral("tags"), m_tags}};
    if (!m_user.isEmpty())
        scope.insert(QStringLiteral("user"), m_user);
    CrashHandler::setScope(QJsonDocument(scope).toJson(QJsonDocument::Compact));
}

QString CrashReporter::newEventId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// event_id is always new, and platform, release and environment always this reporter's; timestamp,
// level and user are kept from the event when it has them; in extra and tags the event's members
// override the reporter's.
QJsonObject CrashReporter::eventWithScope(const QJsonObject &event) const
{
    QJsonObject result = event;
    result.insert(QStringLiteral("event_id"), newEventId());
    if (!result.contains(QStringLiteral("timestamp")))
        result.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!result.contains(QStringLiteral("level")))
        result.insert(QStringLiteral("level"), QStringLiteral("error"));
    result.insert(QStringLiteral("platform"), QStringLiteral("native"));
    result.insert(QStringLiteral("release"), m_options.release);
    result.insert(QStringLiteral("environment"), m_options.environment);
    if (!result.contains(QStringLiteral("user")) && !m_user.isEmpty())
        result.insert(QStringLiteral("user"), m_user);
    result.insert(QStringLiteral("extra"), merged(m_extras, event.value(QStringLiteral("extra")).toObject()));
    result.insert(QStringLiteral("tags"), merged(m_tags, event.value(QStringLiteral("tags")).toObject()));
    return result;
}

void CrashReporter::setEventObserver(std::function<void(const QJsonObject &event)> t_observer)
{
    m_observer = std::move(t_observer);
}

// The observer sees every completed event, even when the reporter is not running and the event is
// not stored.
void CrashReporter::captureEvent(const QJsonObject &event)
{
    const QJsonObject complete = eventWithScope(event);
    if (m_observer)
        m_observer(complete);
    if (!m_running)
        return;
    if (!CrashEventFolder(m_options.databasePath).store(complete, QDateTime::currentMSecsSinceEpoch())) {
        debugLog(QStringLiteral("event could not be stored"));
        return;
    }
    debugLog(QStringLiteral("event stored"));
    // Without a sender, as when the DSN names no usable endpoint, the event just stays stored.
    if (m_sender)
        QMetaObject::invokeMethod(m_sender, &CrashReportSender::sendPending, Qt::QueuedConnection);
}

void CrashReporter::debugLog(const QString &message) const
{
    if (m_options.debug)
        qDebug().noquote() << "[sentry]" << message;
}
