/*
 * Runs the program binary as a child process and keeps its standard error and standard output in
 * buffers that keep growing. Each wait, kill and output accessor first drains the pipes through
 * collect. The first start in a test process takes a machine-wide lock file and holds it until
 * that process ends.
 */
#include "programprocess.h"

#include "orvexconfig.h"
#include "singleinstanceguard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QStandardPaths>

ProgramProcess::ProgramProcess(const QStringList &t_arguments, const QProcessEnvironment &t_environment)
    : arguments(t_arguments),
      process(std::make_unique<QProcess>())
{
    process->setProcessEnvironment(t_environment);
}

ProgramProcess::~ProgramProcess()
{
    if (isRunning())
        kill();
}

QString ProgramProcess::binaryPath()
{
    return QString::fromLocal8Bit(qgetenv("ORVEXDESKTOP_BINARY"));
}

namespace {

// Test runs of other checkouts on this machine launch the same program for the same user;
// the first launch of a test process waits for theirs to end and holds the machine until
// the test process ends.
void takeTheMachine()
{
    static QLockFile lock(QDir::tempPath() + QStringLiteral("/orvexdesktop-instance-tests.lock"));
    // This runs once per process. lock() blocks until the file is free, and a lock older than
    // 300000 ms (five minutes) may be taken over as stale.
    static const bool taken = [] {
        lock.setStaleLockTime(300000);
        return lock.lock();
    }();
    Q_UNUSED(taken)
}

} // namespace

QString ProgramProcess::logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvex Desktop");
}

void ProgramProcess::start()
{
    takeTheMachine();
    if (launcher.isEmpty()) {
        process->start(program, arguments);
    } else {
        // The launcher's first word is the command, followed by its other words, then the binary
        // path, then the arguments. For example, {sudo, -u, x} runs sudo -u x <binary>
        // <arguments>.
        process->start(launcher.first(), launcher.mid(1) + QStringList{program} + arguments);
    }
    process->waitForStarted(30000);
}

void ProgramProcess::collect()
{
    err += process->readAllStandardError();
    out += process->readAllStandardOutput();
}

bool ProgramProcess::waitForLog(const QByteArray &text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        collect();
        if (err.contains(text))
            return true;
        // This is checked after collecting, so text written just before exit still counts.
        if (!isRunning() || timer.elapsed() >= timeoutMs)
            return false;
        process->waitForReadyRead(100);
    }
}

bool ProgramProcess::waitForExit(int timeoutMs)
{
    // waitForFinished returns false for a process that has already ended, hence the state check
    // first.
    const bool finished = process->state() == QProcess::NotRunning || process->waitForFinished(timeoutMs);
    collect();
    return finished;
}

bool ProgramProcess::isRunning() const
{
    return process->state() != QProcess::NotRunning;
}

void ProgramProcess::kill()
{
    process->kill();
    process->waitForFinished(30000);
    collect();
}

int ProgramProcess::exitCode() const
{
    return process->exitCode();
}

QProcess::ExitStatus ProgramProcess::exitStatus() const
{
    return process->exitStatus();
}

QByteArray ProgramProcess::standardError()
{
    collect();
    return err;
}

QByteArray ProgramProcess::standardOutput()
{
    collect();
    return out;
}

void ProgramProcess::clearLeftovers()
{
    // The guard is only constructed and then destroyed at scope end; nothing is called on it.
    SingleInstanceGuard guard(OrvexConfig::instanceKey());
}
