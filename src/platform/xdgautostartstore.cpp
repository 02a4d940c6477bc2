/*
 * Keeps the start-at-login command as the Exec line of a desktop entry file: setValue rewrites the
 * whole entry, value parses it back and removeValue deletes the file. The command passes through
 * two layers of escaping in a fixed order. encodeExec first applies the Exec rules (doubled
 * percent, backslash escapes inside quotes) and then the string-type escapes. decodeExec must undo
 * them in the reverse order, string escapes first, or backslashes in a path would not come back
 * unchanged.
 */
#include "xdgautostartstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Compared against a trimmed line, so spaces around the header still match.
const QString entryGroup = QStringLiteral("[Desktop Entry]");

// Escapes of the desktop-entry "string" type, which the Exec key also uses.
QString unescapeString(const QString &t_text)
{
    QString result;
    result.reserve(t_text.size());
    for (int i = 0; i < t_text.size(); ++i) {
        const QChar c = t_text.at(i);
        // Any character other than a backslash, and a lone backslash at the very end, is copied as
        // it is.
        if (c != QLatin1Char('\\') || i + 1 >= t_text.size()) {
            result += c;
            continue;
        }
        const QChar next = t_text.at(++i);
        switch (next.unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case '\\':
            result += QLatin1Char('\\');
            break;
        // An escape the string type does not define, such as a backslash before a quote, keeps
        // both characters so that decodeExec can still read it as an Exec escape.
        default:
            result += c;
            result += next;
            break;
        }
    }
    return result;
}

QString escapeString(const QString &t_text)
{
    QString result;
    result.reserve(t_text.size() + 8);
    // Spaces are left as they are; only the backslash and the three control characters get
    // escapes, and unescapeString undoes each of them.
    for (const QChar c : t_text) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

bool isQuotedEscapable(QChar t_c)
{
    // encodeExec puts a backslash before these characters only inside a quoted command, and
    // decodeExec removes it only between quotes.
    return t_c == QLatin1Char('"') || t_c == QLatin1Char('`') || t_c == QLatin1Char('$') || t_c == QLatin1Char('\\');
}

} // namespace

QString XdgAutostartStore::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/OrvexDesktop.desktop");
}

QString XdgAutostartStore::encodeExec(const QString &t_command)
{
    // Only a command wrapped whole in double quotes counts as quoted; a lone quote character is
    // too short, since the size must be at least 2.
    const bool quoted =
        t_command.size() >= 2 && t_command.startsWith(QLatin1Char('"')) && t_command.endsWith(QLatin1Char('"'));
    // Example: the command "/opt/a$b/run" in quotes gives the inner text /opt/a$b/run, which
    // becomes /opt/a\$b/run before the quotes are put back.
    const QString inner = quoted ? t_command.mid(1, t_command.size() - 2) : t_command;
    QString exec;
    for (const QChar c : inner) {
        // Percent is doubled both inside and outside quotes, because a single % starts a field
        // code in an Exec line.
        if (c == QLatin1Char('%'))
            exec += QLatin1String("%%");
        else if (quoted && isQuotedEscapable(c))
            exec += QLatin1Char('\\') + QString(c);
        else
            exec += c;
    }
    if (quoted)
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    // String escapes go last, so the backslashes added above are themselves doubled in the file.
    return escapeString(exec);
}

QString XdgAutostartStore::decodeExec(const QString &t_exec)
{
    // Undoes the string layer first, the reverse of encodeExec.
    const QString exec = unescapeString(t_exec);
    QString command;
    // inQuotes flips on each unescaped double quote, so backslash escapes are only undone between
    // quotes; outside them a backslash is kept.
    bool inQuotes = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        const bool hasNext = i + 1 < exec.size();
        // A doubled percent becomes one; a lone percent is copied unchanged.
        if (c == QLatin1Char('%') && hasNext && exec.at(i + 1) == QLatin1Char('%')) {
            command += c;
            ++i;
        } else if (inQuotes && c == QLatin1Char('\\') && hasNext && isQuotedEscapable(exec.at(i + 1))) {
            // Consumes the backslash and copies the escaped character, so an escaped quote never
            // toggles inQuotes.
            command += exec.at(++i);
        } else {
            if (c == QLatin1Char('"'))
                inQuotes = !inQuotes;
            command += c;
        }
    }
    return command;
}

QString XdgAutostartStore::value() const
{
    // A missing or unreadable file reads as no command.
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    bool inEntry = false;
    QString exec;
    bool hidden = false;
    while (!stream.atEnd()) {
        // Lines are trimmed, so indented keys and headers still match.
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Keys count only inside the [Desktop Entry] group; any other header ends it, and a
            // later header of the same name starts it again.
            inEntry = line == entryGroup;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // A repeated key keeps its last value. With no Exec key the result is empty, the same as
        // no command.
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    // An entry marked hidden counts as deleted.
    return hidden ? QString() : decodeExec(exec);
}

bool XdgAutostartStore::setValue(const QString &t_value)
{
    const QString path = entryPath();
    // Creates the autostart directory when it is missing; a failure returns false before any file
    // is touched.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the old entry in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The whole entry is rewritten, which drops any other keys and any Hidden flag the file held.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Orvex Desktop\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(encodeExec(t_value));
    file.write(text.toUtf8());
    // commit returns false when a write or the final rename failed.
    return file.commit();
}

void XdgAutostartStore::removeValue()
{
    // The result of the removal is not checked, so removing a missing file is silent.
    QFile::remove(entryPath());
}

QString XdgAutostartStore::executablePath() const
{
    // The path keeps Qt's forward slashes, which is this platform's own separator.
    return QCoreApplication::applicationFilePath();
}
