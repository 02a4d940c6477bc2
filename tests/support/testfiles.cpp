/*
 * Whole-file read and write helpers: a failed read gives an empty array, and a write succeeds only
 * when every byte was written.
 */
#include "testfiles.h"

#include <QFile>

QByteArray fileContent(const QString &t_path)
{
    QFile file(t_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &t_path, const QByteArray &t_content)
{
    QFile file(t_path);
    return file.open(QIODevice::WriteOnly) && file.write(t_content) == t_content.size();
}
