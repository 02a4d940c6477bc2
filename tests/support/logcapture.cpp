/*
 * Installs a process-wide handler that appends each message and its category to a mutex-guarded
 * list, then hands the message to the handler it replaced. Readers copy the list under the lock
 * and scan the copy.
 */
#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QtMessageHandler previousHandler = nullptr;
QMutex mutex;
QList<LogCapture::Entry> recorded;

void captureMessage(QtMsgType t_type, const QMessageLogContext &t_context, const QString &t_message)
{
    {
        QMutexLocker lock(&mutex);
        // A message without a category is stored with an empty one.
        recorded.append({t_type, QString::fromUtf8(t_context.category ? t_context.category : ""), t_message});
    }
    if (previousHandler)
        previousHandler(t_type, t_context, t_message);
}

} // namespace

namespace LogCapture {

void install()
{
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // A repeated install would get captureMessage back as the old handler, and keeping that would
    // make it forward to itself without end.
    if (previous != captureMessage)
        previousHandler = previous;
}

void clear()
{
    QMutexLocker lock(&mutex);
    recorded.clear();
}

QList<Entry> entries()
{
    QMutexLocker lock(&mutex);
    return recorded;
}

QStringList messages()
{
    QStringList result;
    for (const Entry &entry : entries())
        result << entry.message;
    return result;
}

int count(const QString &t_message)
{
    return messages().count(t_message);
}

bool contains(const QString &t_text)
{
    for (const Entry &entry : entries()) {
        if (entry.message.contains(t_text))
            return true;
    }
    return false;
}

} // namespace LogCapture
