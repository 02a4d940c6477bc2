#pragma once

#include <QByteArray>
#include <QString>

// Catches the fatal signals of the process (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and
// writes a crash record (see crashrecord.h) from the signal handler itself. The handler
// only makes async-signal-safe calls (open, write, read, backtrace into a fixed buffer) and
// touches no heap and nothing of Qt; it runs on an alternate stack, so that a stack
// overflow is caught too: on the thread that installed it and on every thread that called
// prepareThread (the threads the program runs its own work on). Afterwards the action
// that was in place before takes over again and the signal is delivered to it, so that
// the process still ends as it would have.
//
// The handler lives in the crashing process rather than in a watching process: it needs no
// second program to find, start and keep alive, and the record it writes (signal, raw
// stack addresses, the loaded modules and the report's scope) is all the next start needs
// to make the report.
class CrashHandler
{
public:
    static constexpr int maxFrames = 64;

    // Opens the record for writing and returns its descriptor, or -1. It runs in the signal
    // handler, so it must be async-signal-safe.
    using RecordOpener = int (*)(const char *t_path);

    // Installs the handler; a crash writes its record to the path given. Installing again
    // only changes the path. False when the path is too long to keep.
    static bool install(const QString &t_recordPath);
    // Puts back the actions and the alternate stack that were in place before install.
    static void uninstall();
    static bool isInstalled();
    // Gives the calling thread an alternate signal stack of its own, large enough for the
    // handler and freed when the thread ends; a thread that has one of that size keeps it.
    // Cheap to call again: once per thread is enough.
    static void prepareThread();
    // The scope of the reports (release, environment, user, extras, tags) as compact JSON;
    // a crash record carries it as it stands at the moment of the crash. Safe while a
    // handler on another thread writes a record: no scope it may be writing is freed.
    static void setScope(const QByteArray &t_scope);
    // Replaces how the record is opened, for tests (a record that must block its writer);
    // nullptr puts back the handler's own: a new file, user-only, never through a link.
    static void setRecordOpener(RecordOpener t_opener);
};
