/*
 * Manages the crash reporter's folder. prepare restricts the folder and its files to the owner.
 * store names each event by zero-padded time plus a process-wide sequence, so listing by name
 * gives capture order; it writes the event through writeFile and then trims the folder. The
 * next-try file keeps a retry time, with an optional server mark, across starts. Every write goes
 * through QSaveFile, and the file is made owner-only before any byte goes in.
 */
#include "crasheventfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <atomic>

#include <sys/stat.h>

namespace {

const QString eventPrefix = QStringLiteral("event-");
const QString eventSuffix = QStringLiteral(".json");
// Names of crash events end so; events stored before crash events were told apart lack it
// and count as routine.
const QString crashEventSuffix = QStringLiteral("-crash.json");
const QString recordPrefix = QStringLiteral("crash-");
const QString recordSuffix = QStringLiteral(".record");
const QString nextTryName = QStringLiteral("next-try");
const QByteArray serverAskedMark = QByteArrayLiteral("server");

const QFileDevice::Permissions userOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions userOnlyFolder = userOnlyFile | QFileDevice::ExeOwner;

// Tells apart events stored in the same millisecond, from either thread.
std::atomic<quint64> sequence{0};

} // namespace

CrashEventFolder::CrashEventFolder(const QString &t_path)
    : m_path(t_path)
{}

bool CrashEventFolder::prepare() const
{
    // An empty path names no folder, so nothing is created.
    if (m_path.isEmpty())
        return false;
    const QFileInfo folder(m_path);
    // Parents are made by mkpath and the last folder by mkdir with mode 0700; a failed mkdir is
    // caught by the isDir test below.
    if (!folder.exists()) {
        // Made the user's alone from the start, not tightened afterwards.
        if (!QDir().mkpath(folder.absolutePath()))
            return false;
        ::mkdir(QFile::encodeName(folder.absoluteFilePath()).constData(), S_IRWXU);
    }
    // A path that is a file, or a folder whose rights cannot be set, is refused; an existing
    // folder is tightened to 0700 here.
    if (!QFileInfo(m_path).isDir() || !QFile::setPermissions(m_path, userOnlyFolder))
        return false;
    // Files of a run that left them open to others.
    const QDir dir(m_path);
    // Symbolic links are skipped, so setPermissions never follows one to a file outside the
    // folder.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (file.permissions() != userOnlyFile)
            QFile::setPermissions(file.absoluteFilePath(), userOnlyFile);
    }
    // Writability is checked last, after the rights have been changed.
    return QFileInfo(m_path).isWritable();
}

bool CrashEventFolder::store(const QJsonObject &t_event, qint64 t_timeMs, Kind t_kind) const
{
    // With time 1700000000000, sequence 5 and id "ab", a crash event is named
    // "event-1700000000000-00000005-ab-crash.json". Padding to 13 and 8 digits makes name order
    // match time order, and the sequence orders events stored in the same millisecond.
    const QString name =
        eventPrefix
        + QStringLiteral("%1-%2-").arg(t_timeMs, 13, 10, QLatin1Char('0')).arg(sequence++, 8, 10, QLatin1Char('0'))
        + t_event.value(QStringLiteral("event_id")).toString()
        + (t_kind == Kind::Crash ? crashEventSuffix : eventSuffix);
    if (!writeFile(name, QJsonDocument(t_event).toJson(QJsonDocument::Compact)))
        return false;
    // Trimming runs after the write, so the new event counts toward the limit and may be removed
    // itself.
    return removeOldestEvents(name);
}

bool CrashEventFolder::writeFile(const QString &t_name, const QByteArray &t_bytes) const
{
    QSaveFile file(filePath(t_name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file is made under the umask; tightened before anything is in it.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
    file.write(t_bytes);
    // commit moves the temporary file into place only if every write succeeded, so a failed write
    // is reported here.
    return file.commit();
}

QStringList CrashEventFolder::events() const
{
    // Both crash and routine events match this pattern, since both names end in ".json".
    return QDir(m_path).entryList({eventPrefix + QLatin1Char('*') + eventSuffix}, QDir::Files, QDir::Name);
}

bool CrashEventFolder::isCrashEvent(const QString &t_name)
{
    return t_name.endsWith(crashEventSuffix);
}

QStringList CrashEventFolder::crashRecords() const
{
    return QDir(m_path).entryList({recordPrefix + QLatin1Char('*') + recordSuffix}, QDir::Files, QDir::Name);
}

QString CrashEventFolder::recordPathFor(qint64 t_pid, qint64 t_startMs) const
{
    // Start time comes first, padded to 13 digits, then the pid: "crash-1700000000000-4242.record"
    // for pid 4242.
    return filePath(recordPrefix + QStringLiteral("%1-%2").arg(t_startMs, 13, 10, QLatin1Char('0')).arg(t_pid)
                    + recordSuffix);
}

QString CrashEventFolder::filePath(const QString &t_name) const
{
    return QDir(m_path).filePath(t_name);
}

bool CrashEventFolder::remove(const QString &t_name) const
{
    return QFile::remove(filePath(t_name));
}

bool CrashEventFolder::removeOldestEvents(const QString &t_kept) const
{
    const QStringList names = events();
    // With 103 events and a limit of 100, excess is 3.
    int excess = names.size() - maxStoredEvents;
    if (excess <= 0)
        return true;
    QStringList removed;
    // The first pass removes routine events, oldest first; the second removes crash events only
    // for what is left over. With 3 in excess and 2 routine events, both routine events and the
    // oldest crash event go.
    for (const bool crashes : {false, true}) {
        for (const QString &name : names) {
            if (excess == 0)
                break;
            if (isCrashEvent(name) != crashes)
                continue;
            remove(name);
            removed << name;
            --excess;
        }
    }
    // False only when the event just stored was among those removed, which store then reports as a
    // failure.
    return !removed.contains(t_kept);
}

qint64 CrashEventFolder::nextTry(bool *t_serverAsked) const
{
    QFile file(filePath(nextTryName));
    // A missing file gives no fields, so the result is 0 and nothing is removed.
    const QList<QByteArray> fields = file.open(QIODevice::ReadOnly) ? file.readAll().split(' ') : QList<QByteArray>();
    if (t_serverAsked)
        *t_serverAsked = fields.size() > 1 && fields.at(1).trimmed() == serverAskedMark;
    bool ok = false;
    const qint64 time = fields.value(0).trimmed().toLongLong(&ok);
    // A zero or negative time is treated like text that is not a number.
    if (ok && time > 0)
        return time;
    // A damaged file names no time: it goes, so that it is not read again at every start.
    if (file.isOpen()) {
        file.close();
        remove(nextTryName);
    }
    return 0;
}

void CrashEventFolder::setNextTry(qint64 t_timeMs, bool t_serverAsked) const
{
    QByteArray text = QByteArray::number(t_timeMs);
    if (t_serverAsked)
        text += ' ' + serverAskedMark;
    // The file is replaced whole, with a trailing newline that trimmed() drops on reading.
    writeFile(nextTryName, text + '\n');
}

void CrashEventFolder::clearNextTry() const
{
    if (QFile::exists(filePath(nextTryName)))
        remove(nextTryName);
}
