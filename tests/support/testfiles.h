#pragma once

#include <QByteArray>
#include <QString>

// What the file holds; empty when it cannot be read.
QByteArray fileContent(const QString &t_path);
// Creates or overwrites the file with t_content; false when not all of it was written.
bool writeFile(const QString &t_path, const QByteArray &t_content);
