#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <functional>

// The one message handler of the program: every message goes to standard error and to
// the log file of the day in the application's local data folder, and files of that
// folder that are ten days old or older are removed.
void debugMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Where the handler takes "now" from; tests replace it to hit day and retention
// boundaries exactly. An empty function restores the system clock.
void setDebugMessageClock(std::function<QDateTime()> clock);
