// Starts crash reporting in a database folder, as the session does, and then crashes on
// purpose, so that the test sees a real crash of a real process:
//
//   crashreporterchild <database folder> null-write|abort|stack-overflow|thread-stack-overflow
//   crashreporterchild <database folder> null-write-to <record path>
//   crashreporterchild <database folder> library <shared library>   (crashes in its crash_here)
//   crashreporterchild <database folder> held-scope <FIFO>
//
// held-scope writes the record into the FIFO from a second thread and changes the scope
// twice once a line arrives on its input (the test reads the FIFO only after that), then
// prints "changed".
//
// The crash helpers are kept out of the sanitizers' checks: a sanitizer would stop the
// null write and the recursion itself before the processor faults.
#include "crashhandler.h"
#include "crashreporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSysInfo>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>

namespace {

__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughNull()
{
    volatile int *target = nullptr;
    *target = 1;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int recurse(volatile char *t_previous, int t_depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(t_previous ? t_previous[0] + 1 : 0);
    if (t_depth < 0)
        return frame[0];
    return recurse(frame, t_depth + 1) + frame[0];
}

// The FIFO the test made: it is there already, and it is only written.
int openFifo(const char *t_path)
{
    return ::open(t_path, O_WRONLY | O_CLOEXEC);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3 && arguments.size() != 4)
        return 2;
    const QString path = arguments.value(3);
    // A crash here leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    CrashReporterOptions options;
    options.environment = QStringLiteral("child.example.com");
    options.release = QStringLiteral("0.1.237");
    options.debug = true;
    options.databasePath = arguments.at(1);
    CrashReporter *reporter = CrashReporter::instance();
    if (!reporter->init(options))
        return 3;
    reporter->setUser({{QStringLiteral("userId"), 7}, {QStringLiteral("userType"), QStringLiteral("TECHNICIAN")}});
    reporter->setExtra(QStringLiteral("OS"), QJsonObject{{QStringLiteral("productType"), QSysInfo::productType()}});
    reporter->setTag(QStringLiteral("os"), QSysInfo::productType());

    const QString how = arguments.at(2);
    if (how == QLatin1String("null-write"))
        writeThroughNull();
    else if (how == QLatin1String("abort"))
        std::abort();
    else if (how == QLatin1String("stack-overflow"))
        return recurse(nullptr, 0);

    if (how == QLatin1String("thread-stack-overflow")) {
        // As the program's own threads do before their work.
        std::thread overflowing([] {
            CrashHandler::prepareThread();
            recurse(nullptr, 0);
        });
        overflowing.join();
    } else if (how == QLatin1String("null-write-to") && CrashHandler::install(path)) {
        writeThroughNull();
    } else if (how == QLatin1String("library")) {
        void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW);
        if (auto crash = library ? reinterpret_cast<void (*)()>(::dlsym(library, "crash_here")) : nullptr)
            crash();
    } else if (how == QLatin1String("held-scope")) {
        // A scope too large for the FIFO: the handler is held while it writes it.
        reporter->setExtra(QStringLiteral("padding"), QString(100 * 1024, QLatin1Char('p')));
        CrashHandler::setRecordOpener(openFifo);
        if (!CrashHandler::install(path))
            return 5;
        std::thread crashing(writeThroughNull);
        QTextStream(stdin).readLine();
        reporter->setUser({{QStringLiteral("userId"), 8}, {QStringLiteral("userType"), QStringLiteral("ADMIN")}});
        reporter->setTag(QStringLiteral("os"), QStringLiteral("changed"));
        std::fputs("changed\n", stdout);
        std::fflush(stdout);
        crashing.join();
    }
    return 4;
}
