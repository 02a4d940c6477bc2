// The cost of one message through the program's message handler, with ten earlier daily
// log files in the log folder and with none, set against Qt's default handler writing to
// /dev/null and a bare fprintf of the same line, all measured in the same run. Standard
// error goes to /dev/null while the messages run; the log files go to a temporary folder.
//
//   bench_loghandler [messages] [rounds]      (defaults 20000 and 5)

#include "debugmessageoutput.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

const QString applicationName = QStringLiteral("Orvex Desktop");

// Standard error into /dev/null for as long as it lives.
class QuietStderr
{
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }

private:
    int saved = -1;
};

// A data folder whose log folder holds the given number of earlier daily log files, one a
// day back from yesterday, all younger than ten days so that they stay.
QString dataFolder(const QString &root, const QString &name, int earlierFiles)
{
    const QString data = root + QLatin1Char('/') + name;
    const QString logs = data + QLatin1Char('/') + applicationName;
    QDir().mkpath(logs);
    const QDateTime now = QDateTime::currentDateTime();
    for (int day = 1; day <= earlierFiles; ++day) {
        const QDateTime modified = now.addDays(-day).addSecs(3600);
        QFile file(logs + QLatin1Char('/') + modified.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ')
                   + applicationName + QStringLiteral(".log"));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(200000, 'x'));
        file.flush();
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return data;
}

struct Variant
{
    const char *name;
    std::function<void(int)> run;
    std::vector<double> usPerMessage;
};

void sendMessages(int count)
{
    const QString host = QStringLiteral("eu.orvex.example");
    for (int i = 0; i < count; ++i)
        qDebug() << "Restored environment" << host << i;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's default handler writes to standard error only when told to (else it may choose
    // the journal).
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(applicationName);
    const QStringList args = app.arguments();
    const int messages = args.size() > 1 ? args.at(1).toInt() : 20000;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 5;

    QTemporaryDir root;
    const QByteArray withTen = QFile::encodeName(dataFolder(root.path(), QStringLiteral("ten"), 10));
    const QByteArray withNone = QFile::encodeName(dataFolder(root.path(), QStringLiteral("none"), 0));

    const auto ours = [](const QByteArray &data) {
        return [data](int count) {
            qputenv("XDG_DATA_HOME", data);
            qInstallMessageHandler(debugMessageOutput);
            sendMessages(count);
            qInstallMessageHandler(nullptr);
        };
    };
    std::vector<Variant> variants{
        {"our handler, ten earlier log files", ours(withTen), {}},
        {"our handler, no earlier log files", ours(withNone), {}},
        {"Qt's default handler to /dev/null",
         [](int count) {
             qInstallMessageHandler(nullptr);
             sendMessages(count);
         },
         {}},
        {"bare fprintf to /dev/null",
         [](int count) {
             const char *file = __FILE__;
             for (int i = 0; i < count; ++i)
                 std::fprintf(stderr, "%s %s: %s %d (%s:%u)\n", "2024-01-15 09:30:12.345", "Debug",
                              "Restored environment \"eu.orvex.example\"", i, file, unsigned(__LINE__));
         },
         {}},
    };

    for (int round = 0; round < rounds; ++round) {
        for (Variant &variant : variants) {
            QuietStderr quiet;
            QElapsedTimer timer;
            timer.start();
            variant.run(messages);
            variant.usPerMessage.push_back(double(timer.nsecsElapsed()) / 1000.0 / messages);
        }
    }

    QTextStream out(stdout);
    const double floor = median(variants[2].usPerMessage);
    out << messages << " messages a round, " << rounds << " rounds; microseconds per message (median, min, max)\n";
    for (const Variant &variant : variants) {
        const auto [least, most] = std::minmax_element(variant.usPerMessage.begin(), variant.usPerMessage.end());
        out << QStringLiteral("%1  %2  %3  %4  %5x Qt's default\n")
                   .arg(QString::fromLatin1(variant.name), -36)
                   .arg(median(variant.usPerMessage), 8, 'f', 2)
                   .arg(*least, 8, 'f', 2)
                   .arg(*most, 8, 'f', 2)
                   .arg(median(variant.usPerMessage) / floor, 6, 'f', 2);
    }
    return 0;
}
