#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The events that the crash reporter has stored, oldest first. Without a folder: the
// database folder of the running reporter (the session starts it in the application's
// local data folder + "/.sentry.native").
QList<QJsonObject> storedCrashEvents(const QString &folder = QString());
// Removes every stored event.
void removeStoredCrashEvents(const QString &folder = QString());
