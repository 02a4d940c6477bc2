#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QtMessageHandler previousHandler = nullptr;
QMutex mutex;
QStringList recorded;

void captureMessage(QtMsgType t_type, const QMessageLogContext &t_context, const QString &t_message)
{
    {
        QMutexLocker lock(&mutex);
        recorded << t_message;
    }
    if (previousHandler)
        previousHandler(t_type, t_context, t_message);
}

} // namespace

namespace LogCapture {

void install()
{
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    if (previous != captureMessage)
        previousHandler = previous;
}

void clear()
{
    QMutexLocker lock(&mutex);
    recorded.clear();
}

QStringList messages()
{
    QMutexLocker lock(&mutex);
    return recorded;
}

int count(const QString &t_message)
{
    QMutexLocker lock(&mutex);
    return recorded.count(t_message);
}

} // namespace LogCapture
