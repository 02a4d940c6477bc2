#pragma once

#include <QByteArray>
#include <QString>

// Catches the fatal signals of the process (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and
// writes a crash record (see crashrecord.h) from the signal handler itself. The handler
// only makes async-signal-safe calls (open, write, read, backtrace into a fixed buffer) and
// touches no heap and nothing of Qt; it runs on an alternate stack, so that a stack
// overflow of the thread that installed it is caught too. Afterwards the action that was
// in place before takes over again and the signal is delivered to it, so that the process
// still ends as it would have.
//
// The handler lives in the crashing process rather than in a watching process: it needs no
// second program to find, start and keep alive, and the record it writes (signal, raw
// stack addresses, the loaded modules and the report's scope) is all the next start needs
// to make the report.
class CrashHandler
{
public:
    static constexpr int maxFrames = 64;

    // Installs the handler; a crash writes its record to the path given. Installing again
    // only changes the path. False when the path is too long to keep.
    static bool install(const QString &t_recordPath);
    // Puts back the actions and the alternate stack that were in place before install.
    static void uninstall();
    static bool isInstalled();
    // The scope of the reports (release, environment, user, extras, tags) as compact JSON;
    // a crash record carries it as it stands at the moment of the crash.
    static void setScope(const QByteArray &t_scope);
};
