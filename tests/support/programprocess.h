#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

// One run of the real OrvexDesktop binary (ORVEXDESKTOP_BINARY) in the environment of the
// test, which already has its own HOME and XDG folders. A copy still running when the
// object goes is killed.
//
// Every test that launches the program competes for the one single-instance guard of the
// user; tests/CMakeLists.txt gives each test that uses this class (or names the binary) a
// common resource lock, so that such tests never run at the same time, and a lock file in
// the temporary folder keeps test runs of other checkouts on the machine apart.
class ProgramProcess
{
public:
    explicit ProgramProcess(const QStringList &arguments = {},
                            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~ProgramProcess();

    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    static QString binaryPath();
    // The program's log folder in this test's HOME.
    static QString logFolder();

    // A command that runs the binary on the program's behalf (for example to switch user);
    // the binary's path and arguments follow it.
    void setLauncher(const QStringList &t_launcher) { launcher = t_launcher; }
    // Runs this copy of the binary instead of ORVEXDESKTOP_BINARY (for example one that
    // another user can reach).
    void setProgram(const QString &t_program) { program = t_program; }

    void start();
    // Waits until standard error holds the text; false when the time runs out or the
    // program ends first.
    bool waitForLog(const QByteArray &text, int timeoutMs = 30000);
    bool waitForExit(int timeoutMs = 30000);
    bool isRunning() const;
    // SIGKILL, and waits until the process is gone. The killed copy's guard segment stays
    // behind, as after a crash.
    void kill();
    // Removes what killed copies left of the guard, as the next launch would; tests call it
    // when they are done so that the machine is left clean.
    static void clearLeftovers();

    // The running copy's process id (0 when none runs).
    qint64 processId() const { return process->processId(); }
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;
    QByteArray standardError();
    QByteArray standardOutput();

private:
    void collect();

    QStringList arguments;
    QStringList launcher;
    QString program = binaryPath();
    std::unique_ptr<QProcess> process;
    QByteArray err;
    QByteArray out;
};
