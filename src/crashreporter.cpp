/*
 * Keeps the extras and the event observer in file-level state. init and isRunning return false,
 * and setUser, setTag and close do nothing, so captureEvent only reaches the observer, each event
 * carrying the extras under "extra".
 */
#include "crashreporter.h"

namespace {
QJsonObject g_extras;
std::function<void(const QJsonObject &)> g_observer;
} // namespace

CrashReporter *CrashReporter::instance()
{
    static CrashReporter reporter;
    return &reporter;
}

bool CrashReporter::init(const CrashReporterOptions &)
{
    return false;
}

void CrashReporter::close() {}

bool CrashReporter::isRunning() const
{
    return false;
}

void CrashReporter::setUser(const QJsonObject &) {}
void CrashReporter::setExtra(const QString &key, const QJsonValue &value)
{
    g_extras.insert(key, value);
}

void CrashReporter::removeExtra(const QString &key)
{
    g_extras.remove(key);
}

void CrashReporter::setTag(const QString &, const QString &) {}

void CrashReporter::captureEvent(const QJsonObject &event)
{
    if (g_observer) {
        QJsonObject observed = event;
        // An "extra" member already in the event is replaced by the current extras.
        observed.insert(QStringLiteral("extra"), g_extras);
        g_observer(observed);
    }
}

void CrashReporter::setEventObserver(std::function<void(const QJsonObject &)> t_observer)
{
    g_observer = std::move(t_observer);
}
