#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The events that the crash reporter has stored, oldest first. Without a folder: the
// database folder of the running reporter (the session starts it in the application's
// local data folder + "/.sentry.native").
QList<QJsonObject> storedCrashEvents(const QString &folder = QString());
// Removes every stored event.
void removeStoredCrashEvents(const QString &folder = QString());
// The stack frames of a crash event, outermost first as the event lists them.
QList<QJsonObject> crashEventFrames(const QJsonObject &t_event);
// The texts of the crash records that crashed runs left in the folder.
QStringList storedCrashRecords(const QString &folder);

// The environment of a child that is meant to crash: the sanitizers' own handlers of fatal
// signals are turned off, so that the signal meets the crash reporter's handler alone (with
// them on, whichever handler was installed last would take it, and a sanitizer ends the
// process by exit instead of by the signal).
QProcessEnvironment crashingChildEnvironment();
