/*
 * Turns the text record that the crash handler wrote into a CrashRecord, and that into a fatal
 * event. fromBytes reads the key lines up to the maps line and hands the rest to parseMaps.
 * toEvent reads the reading process's own /proc/self/maps and places each stack address in the
 * crashed process's mappings. It asks functionAt for a name, which it gets only when the reading
 * process has the very same file mapped. The signal table gives the exception its type and text.
 */
#include "crashrecord.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <cxxabi.h>
#include <dlfcn.h>

namespace {

QString hex(quint64 t_value)
{
    return QStringLiteral("0x") + QString::number(t_value, 16);
}

// Hex when the text starts with 0x, else signed decimal: "address=0x1f" gives 31, "time=abc" gives
// 0 with *t_ok false, so a caller that must tell a parsed zero from a failure passes t_ok.
quint64 numberAfter(const QByteArray &t_line, const char *t_key, bool *t_ok = nullptr)
{
    const QByteArray text = t_line.mid(static_cast<int>(std::strlen(t_key)));
    bool ok = false;
    const quint64 value =
        text.startsWith("0x") ? text.mid(2).toULongLong(&ok, 16) : static_cast<quint64>(text.toLongLong(&ok));
    if (t_ok)
        *t_ok = ok;
    return ok ? value : 0;
}

// A name that is not a mangled C++ name, or fails to demangle, comes back as it stands; freeing
// the null result of a failed demangle does nothing.
QString demangled(const char *t_name)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(t_name, nullptr, nullptr, &status);
    const QString result = QString::fromLocal8Bit(status == 0 && readable ? readable : t_name);
    std::free(readable);
    return result;
}

} // namespace

// Unknown keys are skipped, and a repeated key overwrites the earlier one, except frame, which
// appends. A record cut off before its signal line keeps m_signal 0, which isValid rejects.
CrashRecord CrashRecord::fromBytes(const QByteArray &t_bytes, const QDateTime &t_fileTime)
{
    CrashRecord record;
    bool hasTime = false;
    int at = 0;
    while (at < t_bytes.size()) {
        int end = t_bytes.indexOf('\n', at);
        if (end < 0)
            end = t_bytes.size();
        const QByteArray line = t_bytes.mid(at, end - at);
        at = end + 1;
        bool ok = false;
        // Everything after this line is maps text, so the loop ends here and no key line may
        // follow it.
        if (line == Key::maps) {
            record.m_maps = parseMaps(t_bytes.mid(at));
            break;
        } else if (line.startsWith(Key::signal)) {
            record.m_signal = static_cast<int>(numberAfter(line, Key::signal));
        } else if (line.startsWith(Key::code)) {
            record.m_code = static_cast<int>(numberAfter(line, Key::code));
        } else if (line.startsWith(Key::address)) {
            // m_hasAddress tells a real address of 0 (address=0x0, a null dereference) from one
            // that is missing or unreadable.
            record.m_address = numberAfter(line, Key::address, &ok);
            record.m_hasAddress = ok;
        } else if (line.startsWith(Key::pc)) {
            record.m_pc = numberAfter(line, Key::pc);
        } else if (line.startsWith(Key::time)) {
            record.m_time = static_cast<qint64>(numberAfter(line, Key::time, &hasTime));
        } else if (line.startsWith(Key::frame)) {
            const quint64 frame = numberAfter(line, Key::frame, &ok);
            // Beyond maxFrames lines are dropped: 70 frame lines keep the first 64, the innermost.
            if (ok && record.m_frames.size() < maxFrames)
                record.m_frames << frame;
        } else if (line.startsWith(Key::scope)) {
            record.m_scope = QJsonDocument::fromJson(line.mid(static_cast<int>(std::strlen(Key::scope)))).object();
        }
    }
    // The handler writes the time just before the rest of the record: a crash cannot lie
    // after its file was last written (a minute's grace for the clocks' granularity).
    const QDateTime latest = t_fileTime.isValid() ? t_fileTime : QDateTime::currentDateTimeUtc();
    // Example: with a file written at 1000 s, a record time of 1100 lies beyond 1060 and becomes
    // 1000; a missing, zero or negative time does the same.
    if (!hasTime || record.m_time <= 0 || record.m_time > latest.toSecsSinceEpoch() + 60)
        record.m_time = latest.toSecsSinceEpoch();
    return record;
}

QVector<CrashRecord::Mapping> CrashRecord::parseMaps(const QByteArray &t_text)
{
    // "start-end perms offset device inode [path]"; the path may hold blanks.
    QVector<Mapping> maps;
    for (const QByteArray &line : t_text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6)
            continue;
        // For "7f00-7f80 r-xp 00001000 08:01 1234 /lib/x.so" this gives start 0x7f00, end 0x7f80,
        // offset 0x1000, executable, device 8:1, inode 1234.
        const QList<QByteArray> range = fields.at(0).split('-');
        Mapping mapping;
        bool okStart = false;
        bool okEnd = false;
        bool okOffset = false;
        if (range.size() != 2)
            continue;
        mapping.start = range.at(0).toULongLong(&okStart, 16);
        mapping.end = range.at(1).toULongLong(&okEnd, 16);
        mapping.offset = fields.at(2).toULongLong(&okOffset, 16);
        mapping.executable = fields.at(1).contains('x');
        // Device is "major:minor" in hex; when it or the inode cannot be read, inode becomes 0,
        // which isSameFileAs never matches, so that mapping never names a function.
        const QList<QByteArray> device = fields.at(3).split(':');
        bool okDevice = device.size() == 2;
        bool okInode = false;
        if (okDevice) {
            mapping.deviceMajor = device.at(0).toULongLong(&okDevice, 16);
            if (okDevice)
                mapping.deviceMinor = device.at(1).toULongLong(&okDevice, 16);
        }
        mapping.inode = fields.at(4).toULongLong(&okInode, 10);
        if (!okDevice || !okInode)
            mapping.inode = 0;
        // The path is cut from the raw line after the fifth field, not from the split fields, so
        // "/opt/my app/x.so" keeps its blank; each search starts where the previous field ended.
        int pathAt = 0;
        for (int field = 0; field < 5; ++field)
            pathAt = line.indexOf(fields.at(field), pathAt) + fields.at(field).size();
        mapping.path = QString::fromLocal8Bit(line.mid(pathAt).trimmed());
        // Paths not starting with '/', such as [heap] or [stack], are left out.
        if (okStart && okEnd && okOffset && mapping.path.startsWith(QLatin1Char('/')))
            maps << mapping;
    }
    return maps;
}

bool CrashRecord::Mapping::isSameFileAs(const Mapping &t_other) const
{
    // A file put in place of another under its name has an inode of its own.
    return inode != 0 && path == t_other.path && inode == t_other.inode && deviceMajor == t_other.deviceMajor
           && deviceMinor == t_other.deviceMinor;
}

// Only the first executable local mapping of the same file that covers the offset is tried.
// Example: with local start 0x7f5500000 and offset 0x1000, file offset 0x1234 maps back to
// 0x7f5500234. If dladdr finds no symbol name there, the result is empty.
QString CrashRecord::functionAt(const QVector<Mapping> &t_localMaps, const Mapping &t_crashed, quint64 t_fileOffset)
{
    // The same file mapped here: the same offset in it is the same instruction.
    for (const Mapping &local : t_localMaps) {
        if (!local.executable || !local.isSameFileAs(t_crashed) || t_fileOffset < local.offset
            || t_fileOffset - local.offset >= local.end - local.start)
            continue;
        Dl_info info{};
        const quint64 address = local.start + (t_fileOffset - local.offset);
        if (::dladdr(reinterpret_cast<void *>(static_cast<quintptr>(address)), &info) && info.dli_sname)
            return demangled(info.dli_sname);
        return QString();
    }
    return QString();
}

namespace {

struct SignalText
{
    int number;
    const char *name;
    const char *description;
};

// Any signal other than these five falls back to a generic name and text.
const SignalText signalTexts[] = {{SIGSEGV, "SIGSEGV", "Segmentation fault"},
                                  {SIGBUS, "SIGBUS", "Bus error"},
                                  {SIGILL, "SIGILL", "Illegal instruction"},
                                  {SIGFPE, "SIGFPE", "Floating-point exception"},
                                  {SIGABRT, "SIGABRT", "Aborted"}};

const SignalText *textOf(int t_signal)
{
    for (const SignalText &text : signalTexts) {
        if (text.number == t_signal)
            return &text;
    }
    return nullptr;
}

QString signalDescription(int t_signal)
{
    const SignalText *text = textOf(t_signal);
    return text ? QString::fromLatin1(text->description) : QStringLiteral("Fatal signal");
}

} // namespace

QString CrashRecord::signalName(int t_signal)
{
    const SignalText *text = textOf(t_signal);
    return text ? QString::fromLatin1(text->name) : QStringLiteral("signal %1").arg(t_signal);
}

QJsonObject CrashRecord::toEvent(const QJsonObject &t_fallbackScope) const
{
    // When this cannot be read, no local mapping matches and every frame keeps only its module and
    // address.
    QFile selfMaps(QStringLiteral("/proc/self/maps"));
    const QVector<Mapping> localMaps =
        selfMaps.open(QIODevice::ReadOnly) ? parseMaps(selfMaps.readAll()) : QVector<Mapping>();

    // The handler's own frames come before the one that faulted.
    int first = 0;
    // When pc is 0 or not among the frames, every frame is kept, the handler's own included.
    if (m_pc != 0) {
        const int faulting = m_frames.indexOf(m_pc);
        if (faulting >= 0)
            first = faulting;
    }

    // A module mapped in several pieces gets one range, from its lowest start to its highest end;
    // it serves as its frames' image_addr and as the debug image's address and size.
    QHash<QString, QPair<quint64, quint64>> images; // path: lowest start, highest end
    for (const Mapping &mapping : m_maps) {
        auto found = images.find(mapping.path);
        if (found == images.end()) {
            images.insert(mapping.path, qMakePair(mapping.start, mapping.end));
        } else {
            found->first = qMin(found->first, mapping.start);
            found->second = qMax(found->second, mapping.end);
        }
    }

    QJsonArray frames;
    QStringList usedImages;
    // Walking from the last frame down to first puts the outermost frame first and leaves out the
    // frames above the faulting one.
    for (int i = m_frames.size() - 1; i >= first; --i) {
        const quint64 address = m_frames.at(i);
        QJsonObject frame{{QStringLiteral("instruction_addr"), hex(address)}};
        // Every address but the faulting one is a return address, just behind its call.
        const quint64 lookup = (i == first && m_pc != 0) ? address : address - 1;
        // The first mapping holding the address wins; an address in no mapping gives a frame with
        // instruction_addr alone.
        for (const Mapping &mapping : m_maps) {
            if (lookup < mapping.start || lookup >= mapping.end)
                continue;
            frame.insert(QStringLiteral("package"), mapping.path);
            frame.insert(QStringLiteral("image_addr"), hex(images.value(mapping.path).first));
            // lookup - start + offset is the address's offset in the file, the one value that
            // holds in both processes.
            const QString function = functionAt(localMaps, mapping, lookup - mapping.start + mapping.offset);
            if (!function.isEmpty())
                frame.insert(QStringLiteral("function"), function);
            if (!usedImages.contains(mapping.path))
                usedImages << mapping.path;
            break;
        }
        frames.append(frame);
    }

    // Only modules that some frame lies in become debug images, in the order first met.
    QJsonArray debugImages;
    for (const QString &path : usedImages) {
        const QPair<quint64, quint64> range = images.value(path);
        debugImages.append(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("elf")},
                        {QStringLiteral("code_file"), path},
                        {QStringLiteral("image_addr"), hex(range.first)},
                        {QStringLiteral("image_size"), static_cast<qint64>(range.second - range.first)}});
    }

    QString description = signalDescription(m_signal);
    if (m_hasAddress)
        description += QStringLiteral(" at ") + hex(m_address);
    const QJsonObject mechanism{
        {QStringLiteral("type"), QStringLiteral("signalhandler")},
        {QStringLiteral("handled"), false},
        {QStringLiteral("synthetic"), true},
        {QStringLiteral("meta"),
         QJsonObject{{QStringLiteral("signal"), QJsonObject{{QStringLiteral("number"), m_signal},
                                                            {QStringLiteral("code"), m_code},
                                                            {QStringLiteral("name"), signalName(m_signal)}}}}}};
    const QJsonObject exception{{QStringLiteral("type"), signalName(m_signal)},
                                {QStringLiteral("value"), description},
                                {QStringLiteral("mechanism"), mechanism},
                                {QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}}}};

    // The fallback goes in first so that each member of the record's scope replaces it; level and
    // timestamp are set afterwards, whatever either scope holds.
    QJsonObject event = t_fallbackScope;
    for (auto it = m_scope.begin(); it != m_scope.end(); ++it)
        event.insert(it.key(), it.value());
    event.insert(QStringLiteral("level"), QStringLiteral("fatal"));
    event.insert(QStringLiteral("timestamp"),
                 QDateTime::fromSecsSinceEpoch(m_time, Qt::UTC).toString(Qt::ISODateWithMs));
    event.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}});
    event.insert(QStringLiteral("debug_meta"), QJsonObject{{QStringLiteral("images"), debugImages}});
    return event;
}
