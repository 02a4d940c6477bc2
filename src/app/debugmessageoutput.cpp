#include "debugmessageoutput.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

std::function<QDateTime()> &messageClock()
{
    static std::function<QDateTime()> instance;
    return instance;
}

QDateTime now()
{
    const auto &c = messageClock();
    return c ? c() : QDateTime::currentDateTime();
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

void removeOldFiles(const QString &folder, const QDateTime &threshold)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo &file : files) {
        const QDateTime modified = file.lastModified();
        if (!modified.isValid() || modified <= threshold)
            qDebug() << QFile::remove(file.absoluteFilePath());
    }
}

} // namespace

void setDebugMessageClock(std::function<QDateTime()> c)
{
    messageClock() = std::move(c);
}

void debugMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QDateTime time = now();
    const QByteArray localMessage = message.toLocal8Bit();
    const QByteArray file = context.file ? QByteArray(context.file) : QByteArray();
    const QByteArray timeText = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLocal8Bit();
    const char *level = levelText(type);

    std::fprintf(stderr, "%s %s: %s (%s:%u)\n", timeText.constData(), level, localMessage.constData(), file.constData(),
                 static_cast<unsigned>(context.line));

    const QString location = QStringLiteral("(%1:%2)").arg(QString::fromLocal8Bit(file)).arg(context.line);

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    const QString fileName =
        QStringLiteral("%1/%2 %3.log")
            .arg(folder, time.toString(QStringLiteral("yyyyMMdd")), QCoreApplication::applicationName());

    removeOldFiles(folder, time.addDays(-10));

    QFile logFile(fileName);
    if (logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QTextStream stream(&logFile);
        stream << QString::fromLocal8Bit(timeText) << ' ' << level << ": " << message << ' ' << location << '\n';
        stream.flush();
        logFile.close();
    } else {
        qWarning() << "Can't open log file:" << fileName;
    }
}
