#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every message of the process, of every category, and hands it on to the
// handler that was installed before, so that QtTest still prints and ignores messages.
// Install it again after QTest::qExec has put its own handler in place to keep both
// (initTestCase is a good place).
namespace LogCapture {

struct Entry
{
    QtMsgType type;
    QString category;
    QString message;
};

void install();
void clear();
QStringList messages();
QList<Entry> entries();
// How many recorded messages equal the text exactly.
int count(const QString &t_message);
// Whether any recorded message contains the text.
bool contains(const QString &t_text);

} // namespace LogCapture
