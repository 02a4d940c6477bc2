#include "crashreporter.h"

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
void CrashReporter::setExtra(const QString &, const QJsonValue &) {}
void CrashReporter::removeExtra(const QString &) {}
void CrashReporter::setTag(const QString &, const QString &) {}
void CrashReporter::captureEvent(const QJsonObject &) {}
