#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every message of the process and hands it on to the handler that was installed
// before, so that QtTest still prints and ignores messages. Install it again after
// QTest::qExec has put its own handler in place to keep both.
namespace LogCapture {

void install();
void clear();
QStringList messages();
// How many recorded messages equal the text exactly.
int count(const QString &t_message);

} // namespace LogCapture
