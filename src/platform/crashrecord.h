#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

// The record that the crash handler writes when the process dies of a fatal signal, and
// the event that the next start makes of it. A record is text, one "key=value" line each:
//
//   signal=11            the signal number
//   code=1               its si_code
//   address=0x0          the faulting address (SIGSEGV, SIGBUS, SIGILL, SIGFPE)
//   pc=0x55d0c0ffee10    the instruction that faulted, where the platform tells it
//   time=1765811234      seconds since the epoch
//   frame=0x55d0c0ffee10 one line per raw stack address, innermost first (at most maxFrames)
//   scope={...}          the report's scope as compact JSON
//   maps                 and after it, to the end, the process's /proc/self/maps
//
// Stack addresses are only meaningful in the crashed process; the copy of its module map
// turns each into a module and an offset, and a module that the reading process has
// loaded as well gives the frame its function name (through dladdr, so only for symbols
// the module exports). Only the very file that was mapped names a frame: the same path,
// device and inode. A module replaced since (an update of the program, Qt or the C
// library) leaves its frames with their module and address alone.
class CrashRecord
{
public:
    // As many as the handler writes; lines beyond them are not read.
    static constexpr int maxFrames = 64;

    struct Key
    {
        static constexpr const char *signal = "signal=";
        static constexpr const char *code = "code=";
        static constexpr const char *address = "address=";
        static constexpr const char *pc = "pc=";
        static constexpr const char *time = "time=";
        static constexpr const char *frame = "frame=";
        static constexpr const char *scope = "scope=";
        static constexpr const char *maps = "maps";
    };

    // t_fileTime is the time of the record's file: the time of the crash when the record
    // tells none that can be (none, not a number, not after the epoch or later than its
    // file). Without a file time, the time of reading stands in.
    static CrashRecord fromBytes(const QByteArray &t_bytes, const QDateTime &t_fileTime);

    // A record without a signal line is of no use (a handler that died while writing).
    bool isValid() const { return m_signal > 0; }
    int signalNumber() const { return m_signal; }
    qint64 timeSeconds() const { return m_time; }

    // The event for the crash, marked as unhandled and fatal: the signal as its exception
    // with the stack frames (outermost first), the modules they lie in, the time of the
    // crash and the scope the record carries. Members of the scope that the record lacks
    // come from t_fallbackScope (release and environment of the reading start).
    QJsonObject toEvent(const QJsonObject &t_fallbackScope) const;

    // "SIGSEGV" and the like, for the signals the handler catches.
    static QString signalName(int t_signal);

private:
    struct Mapping
    {
        quint64 start = 0;
        quint64 end = 0;
        quint64 offset = 0;
        bool executable = false;
        // The mapped file's device (major, minor) and inode.
        quint64 deviceMajor = 0;
        quint64 deviceMinor = 0;
        quint64 inode = 0;
        QString path;
        bool isSameFileAs(const Mapping &t_other) const;
    };
    static QVector<Mapping> parseMaps(const QByteArray &t_text);
    static QString functionAt(const QVector<Mapping> &t_localMaps, const Mapping &t_crashed, quint64 t_fileOffset);

    int m_signal = 0;
    int m_code = 0;
    bool m_hasAddress = false;
    quint64 m_address = 0;
    quint64 m_pc = 0;
    qint64 m_time = 0;
    QVector<quint64> m_frames;
    QJsonObject m_scope;
    QVector<Mapping> m_maps;
};
