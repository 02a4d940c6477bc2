#include "debugmessageoutput.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// Listing the log folder is by far the dearest part of a message, and its answer rarely
// changes: it is listed again only when a file known from the last listing reaches the
// ten-day line, when the folder's own entry shows a change (a file added or removed, a new
// day's file among them), when the clock has gone back, and otherwise once a minute, for
// what an outside hand may have done to a file's time.
constexpr qint64 relistIntervalMs = 60 * 1000;
constexpr qint64 never = std::numeric_limits<qint64>::max();

std::function<QDateTime()> &messageClock()
{
    static std::function<QDateTime()> instance;
    return instance;
}

// The moment of a message: its local date and time of day for the texts, and the instant
// for the listing. QDateTime's own local times look the time zone up again at nearly every
// step (four times for one message); here the system clock is read and converted once.
struct MessageTime
{
    QDate date;
    QTime time;
    qint64 utcMs;

    QDateTime local() const { return QDateTime::fromMSecsSinceEpoch(utcMs); }
};

MessageTime now()
{
    const auto &c = messageClock();
    if (c) {
        const QDateTime t = c();
        return {t.date(), t.time(), t.toMSecsSinceEpoch()};
    }
#ifdef Q_OS_WIN
    const QDateTime t = QDateTime::currentDateTime();
    return {t.date(), t.time(), t.toMSecsSinceEpoch()};
#else
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const time_t seconds = time_t(ms / 1000);
    struct tm local;
    localtime_r(&seconds, &local);
    return {QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
            QTime(local.tm_hour, local.tm_min, local.tm_sec, int(ms % 1000)), ms};
#endif
}

// "yyyy-MM-dd HH:mm:ss.zzz" and "yyyyMMdd".
QByteArray timeText(const MessageTime &t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.date.year(), t.date.month(), t.date.day(),
                  t.time.hour(), t.time.minute(), t.time.second(), t.time.msec());
    return QByteArray(text);
}

QString dateText(const MessageTime &t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.date.year(), t.date.month(), t.date.day());
    return QString::fromLatin1(text);
}

const char *levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug";
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Critical";
    case QtFatalMsg:
        return "Fatal";
    case QtInfoMsg:
        return "Info";
    }
    return "";
}

// A file's modification time in milliseconds since the epoch, or false when it cannot be
// read. Times are kept in UTC: converting each one to local time, as QFileInfo does, makes
// the C library look up the time zone again for every file.
bool modifiedMs(const QString &path, qint64 &t_ms)
{
#ifdef Q_OS_WIN
    const QDateTime modified = QFileInfo(path).lastModified();
    t_ms = modified.toMSecsSinceEpoch();
    return modified.isValid();
#else
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    t_ms = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return true;
#endif
}

// What the folder's own entry says; it differs once an entry of the folder was added,
// removed or renamed, or the folder itself replaced.
struct FolderStamp
{
    bool exists = false;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 links = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FolderStamp &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && links == other.links
               && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

FolderStamp folderStamp(const QString &folder)
{
    FolderStamp stamp;
#ifdef Q_OS_WIN
    const QFileInfo info(folder);
    stamp.exists = info.exists();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch();
    stamp.size = info.size();
#else
    struct stat status;
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = qint64(status.st_dev);
    stamp.inode = qint64(status.st_ino);
    stamp.links = qint64(status.st_nlink);
    stamp.size = qint64(status.st_size);
    stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
#endif
    return stamp;
}

struct FolderState
{
    bool listed = false;
    QString folder;
    QString logFile;
    FolderStamp stamp;
    // Message times, in milliseconds since the epoch.
    qint64 listedAt = 0;
    qint64 nextCrossing = never;
};

// Shared by the threads that log; held only while deciding on and doing a listing. The
// messages logged meanwhile do not re-enter the handler (see removeOldFiles).
std::mutex &folderMutex()
{
    static std::mutex instance;
    return instance;
}

FolderState &folderState()
{
    static FolderState instance;
    return instance;
}

bool listingDue(const FolderState &state, const QString &folder, const QString &logFile, qint64 nowMs)
{
    return !state.listed || state.folder != folder || state.logFile != logFile || nowMs < state.listedAt
           || nowMs - state.listedAt >= relistIntervalMs || nowMs >= state.nextCrossing
           || !(folderStamp(folder) == state.stamp);
}

struct ListedFile
{
    QString path;
    QString name;
    bool timeKnown;
    qint64 modified;
};

// Removes every file of the folder (no sub-folders, no hidden or system files) that was
// last modified at the threshold or before, or whose time cannot be read, newest first;
// answers the message time at which the oldest file left will reach the threshold.
qint64 removeOldFiles(const QString &folder, qint64 nowMs, const QDateTime &threshold)
{
    const qint64 thresholdMs = threshold.toMSecsSinceEpoch();
    const QDir dir(folder);
    std::vector<ListedFile> files;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Unsorted)) {
        ListedFile file{dir.filePath(name), name, false, 0};
        file.timeKnown = modifiedMs(file.path, file.modified);
        files.push_back(std::move(file));
    }
    // The order of QDir::Time: newest first, equal times by name.
    std::sort(files.begin(), files.end(), [](const ListedFile &a, const ListedFile &b) {
        const qint64 aTime = a.timeKnown ? a.modified : std::numeric_limits<qint64>::min();
        const qint64 bTime = b.timeKnown ? b.modified : std::numeric_limits<qint64>::min();
        if (aTime != bTime)
            return aTime > bTime;
        return a.name < b.name;
    });

    qint64 oldestKept = never;
    for (const ListedFile &file : files) {
        if (!file.timeKnown || file.modified <= thresholdMs)
            qDebug() << QFile::remove(file.path);
        else
            oldestKept = std::min(oldestKept, file.modified);
    }
    if (oldestKept == never)
        return never;
    // Ten calendar days after the oldest time, as the threshold is ten calendar days
    // before the message. Around a change of daylight saving time this may come out early;
    // the listing once a minute then takes over.
    const qint64 crossing = QDateTime::fromMSecsSinceEpoch(oldestKept).addDays(10).toMSecsSinceEpoch();
    return crossing > nowMs ? crossing : never;
}

// The line in the local 8-bit encoding, as a text stream on the file would write it. The
// file is opened, written and closed for each line, so that no handle outlives the message.
bool appendLine(const QString &fileName, const QByteArray &line)
{
#ifdef Q_OS_WIN
    QFile logFile(fileName);
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    logFile.write(line);
    logFile.close();
    return true;
#else
    // Three system calls; QFile adds three more of its own to each opening.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char *data = line.constData();
    qint64 left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= n;
    }
    ::close(fd);
    return true;
#endif
}

} // namespace

void setDebugMessageClock(std::function<QDateTime()> c)
{
    messageClock() = std::move(c);
}

void debugMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const MessageTime time = now();
    const QByteArray localMessage = message.toLocal8Bit();
    const QByteArray file = context.file ? QByteArray(context.file) : QByteArray();
    const QByteArray timeBytes = timeText(time);
    const char *level = levelText(type);

    std::fprintf(stderr, "%s %s: %s (%s:%u)\n", timeBytes.constData(), level, localMessage.constData(),
                 file.constData(), static_cast<unsigned>(context.line));

    const QString location = QStringLiteral("(%1:%2)").arg(QString::fromLocal8Bit(file)).arg(context.line);
    const QByteArray line = timeBytes + ' ' + level + ": " + localMessage + ' ' + location.toLocal8Bit() + '\n';

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString fileName =
        QStringLiteral("%1/%2 %3.log").arg(folder, dateText(time), QCoreApplication::applicationName());

    bool listed = false;
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(folderMutex());
        FolderState &state = folderState();
        if (listingDue(state, folder, fileName, time.utcMs)) {
            QDir().mkpath(folder);
            state.nextCrossing = removeOldFiles(folder, time.utcMs, time.local().addDays(-10));
            written = appendLine(fileName, line);
            // Taken after the line is written, so that the day's file created just now does
            // not count as a change at the next message.
            state.stamp = folderStamp(folder);
            state.listed = true;
            state.folder = folder;
            state.logFile = fileName;
            state.listedAt = time.utcMs;
            listed = true;
        }
    }
    // The folder may have gone since the last listing: it is made again before giving up.
    if (!listed)
        written = appendLine(fileName, line) || (QDir().mkpath(folder) && appendLine(fileName, line));
    if (!written)
        qWarning() << "Can't open log file:" << fileName;
}
