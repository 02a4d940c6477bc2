/*
 * Reads and writes one string value under the current user's Run registry key through QSettings in
 * native format. Each call opens a fresh QSettings, so nothing is cached between calls.
 */
#include "windowsrunkeystore.h"

#ifdef Q_OS_WIN

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {
const QString runKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString valueName = QStringLiteral("OrvexDesktop");
} // namespace

QString WindowsRunKeyStore::value() const
{
    const QSettings run(runKey, QSettings::NativeFormat);
    return run.value(valueName, QString()).toString();
}

bool WindowsRunKeyStore::setValue(const QString &t_value)
{
    QSettings run(runKey, QSettings::NativeFormat);
    run.setValue(valueName, t_value);
    // sync flushes the write before status is read, so a failed registry write shows up as false.
    run.sync();
    return run.status() == QSettings::NoError;
}

void WindowsRunKeyStore::removeValue()
{
    QSettings run(runKey, QSettings::NativeFormat);
    run.remove(valueName);
    run.sync();
}

QString WindowsRunKeyStore::executablePath() const
{
    // Qt reports the path with forward slashes; converting gives the backslash form Windows
    // writes.
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

#endif
