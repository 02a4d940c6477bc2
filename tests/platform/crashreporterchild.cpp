// Starts crash reporting in a database folder, as the session does, and then crashes on
// purpose, so that the test sees a real crash of a real process:
//
//   crashreporterchild <database folder> null-write|abort|stack-overflow
//   crashreporterchild <database folder> library <shared library>   (crashes in its crash_here)
//
// The crash helpers are kept out of the sanitizers' checks: a sanitizer would stop the
// null write and the recursion itself before the processor faults.
#include "crashreporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSysInfo>
#include <QTextStream>

#include <cstdlib>

#include <dlfcn.h>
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

    if (how == QLatin1String("library")) {
        void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW);
        if (auto crash = library ? reinterpret_cast<void (*)()>(::dlsym(library, "crash_here")) : nullptr)
            crash();
    }
    return 4;
}
