/*
 * Reads the schema files into a Schema in three passes. parseFile works through each file line by
 * line and builds models, field sets and members. splice then replaces each @use placeholder with
 * its set's members and checks for duplicate keys. check fills the byName index and validates base
 * classes, nested model types and capture targets. Every error goes to the ErrorSink with its file
 * and line and marks the reader as failed, but reading carries on, so one run reports every error.
 * Because byName is filled only in check, model lookups by name work only from check onwards.
 */
#include "schemareader.h"

#include <QFile>
#include <QRegularExpression>

namespace OXModelGen {

// The set is a function-local static, built once on first use and shared by parseType and the
// header's callers.
const QSet<QString> &scalarTypes()
{
    static const QSet<QString> types = {"bool", "qint32", "qint64", "float", "double"};
    return types;
}

const QSet<QString> &pointerTypes()
{
    static const QSet<QString> types = {"QDateTime", "QDate", "QByteArray"};
    return types;
}

namespace {

// The generated operations that a model may mark with @hand-written.
const QSet<QString> handWritable = {"toJsonObject", "loadJsonObject", "hasAnyValue", "toJsonText"};
// JSON keys become C++ member names, so keys equal to C++ reserved words or to Qt's signals, slots
// and emit are refused.
const QSet<QString> cxxKeywords = {
    "alignas",  "alignof", "and",      "asm",       "auto",     "bool",      "break",     "case",     "catch",
    "char",     "class",   "const",    "constexpr", "continue", "default",   "delete",    "do",       "double",
    "else",     "enum",    "explicit", "export",    "extern",   "false",     "float",     "for",      "friend",
    "goto",     "if",      "inline",   "int",       "long",     "mutable",   "namespace", "new",      "noexcept",
    "not",      "nullptr", "operator", "or",        "private",  "protected", "public",    "register", "return",
    "short",    "signed",  "sizeof",   "static",    "struct",   "switch",    "template",  "this",     "throw",
    "true",     "try",     "typedef",  "typename",  "union",    "unsigned",  "using",     "virtual",  "void",
    "volatile", "while",   "signals",  "slots",     "emit"};

const QRegularExpression &identifier()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

// Fills type, elementType and kind, and returns false for an unknown type; a scalar's elementType
// stays empty. The QMap<QList<QString>> form is tested first as an exact string because the
// container pattern accepts only a single word as the element. For example, "QList<OXUser>" gives
// type QList, element OXUser, kind List. "QMap<int>" still sets kind Map but returns false.
bool parseType(const QString &text, Member &m)
{
    if (text == QLatin1String("QMap<QList<QString>>")) {
        m.type = QStringLiteral("QMap");
        m.elementType = QStringLiteral("QList<QString>");
        m.kind = Kind::StringListMap;
        return true;
    }
    static const QRegularExpression container(QStringLiteral("^(QList|QMap)<(\\w+)>$"));
    const QRegularExpressionMatch match = container.match(text);
    if (match.hasMatch()) {
        m.type = match.captured(1);
        m.elementType = match.captured(2);
        m.kind = m.type == QLatin1String("QList") ? Kind::List : Kind::Map;
        const QString &e = m.elementType;
        return scalarTypes().contains(e) || pointerTypes().contains(e) || e == QLatin1String("QString")
               || isModelType(e);
    }
    if (scalarTypes().contains(text)) {
        m.type = text;
        m.kind = Kind::Scalar;
        return true;
    }
    if (text == QLatin1String("QString")) {
        m.type = m.elementType = text;
        m.kind = Kind::String;
        return true;
    }
    if (pointerTypes().contains(text)) {
        m.type = m.elementType = text;
        m.kind = Kind::Pointer;
        return true;
    }
    // OXObject alone is refused as a nested model type, although it passes isModelType.
    if (isModelType(text) && text != QLatin1String("OXObject")) {
        m.type = m.elementType = text;
        m.kind = Kind::Model;
        return true;
    }
    return false;
}

// Holds the schema being filled plus the field sets, which stay here and are spliced into the
// models rather than kept in the Schema.
class Reader
{
public:
    Reader(Schema &schema, const ErrorSink &error)
        : m_schema(schema),
          m_error(error)
    {}

    // Records the failure and reports it but never stops parsing; every caller carries on after
    // calling it.
    void fail(const QString &file, int line, const QString &message)
    {
        m_failed = true;
        m_error(file, line, message);
    }

    bool failed() const { return m_failed; }

    void parseFile(const QString &file, const QString &text);
    void splice();
    void check();

private:
    bool parseMember(const QString &file, int line, const QString &trimmed, Member &m);

    Schema &m_schema;
    // Held by reference, so the sink must outlive the Reader, as it does within readSchema.
    const ErrorSink &m_error;
    QList<FieldSet> m_sets;
    bool m_failed = false;
};

// Splits the line into words, keeping a flag such as default="a b" together even though it
// contains a space. It returns false only when there are fewer than two words. Every other error
// is reported while true is still returned, so the member is kept. For example, the line `name
// QString default="a b" getter=fullName` splits into four words.
bool Reader::parseMember(const QString &file, int lineNo, const QString &trimmed, Member &m)
{
    static const QRegularExpression words(QStringLiteral("(\\w+=\"[^\"]*\"|\\S+)"));
    QStringList parts;
    for (auto it = words.globalMatch(trimmed); it.hasNext();)
        parts.append(it.next().captured(1));
    if (parts.size() < 2) {
        fail(file, lineNo, QStringLiteral("expected \"key Type [flags]\""));
        return false;
    }
    m.key = parts.at(0);
    m.file = file;
    m.line = lineNo;
    // The key also becomes the member name, so it must be a plain identifier that is not a
    // keyword.
    if (!identifier().match(m.key).hasMatch() || cxxKeywords.contains(m.key))
        fail(file, lineNo, QStringLiteral("the JSON key \"%1\" cannot name a C++ member").arg(m.key));
    if (!parseType(parts.at(1), m))
        fail(file, lineNo, QStringLiteral("unknown type \"%1\"").arg(parts.at(1)));
    for (int w = 2; w < parts.size(); ++w) {
        const QString &flag = parts.at(w);
        if (flag == QLatin1String("always")) {
            m.always = true;
            if (m.kind != Kind::Scalar && m.kind != Kind::Model)
                fail(file, lineNo, QStringLiteral("\"always\" applies to scalars and nested models"));
        } else if (flag == QLatin1String("unread")) {
            m.unread = true;
        } else if (flag == QLatin1String("declared-last")) {
            m.declaredLast = true;
        } else if (flag.startsWith(QLatin1String("getter="))) {
            // mid(7) drops the "getter=" prefix.
            m.getter = flag.mid(7);
            if (!identifier().match(m.getter).hasMatch())
                fail(file, lineNo, QStringLiteral("bad getter name"));
        } else if (flag.startsWith(QLatin1String("default=\"")) && flag.endsWith(QLatin1Char('"'))) {
            // Drops the 9 characters of `default="` and the closing quote: `default="x"` is 11
            // characters long, and mid(9, 1) gives "x".
            m.defaultText = flag.mid(9, flag.size() - 10);
            if (m.kind != Kind::String || m.defaultText.contains(QLatin1Char('\\')))
                fail(file, lineNo, QStringLiteral("a default is a plain text of a string member"));
        } else {
            fail(file, lineNo, QStringLiteral("unknown flag \"%1\"").arg(flag));
        }
    }
    return true;
}

// A line that starts in column 0 is a model or fieldset header. An indented line belongs to the
// most recent header, as an option if it starts with '@' and otherwise as a member. '#' starts a
// comment except on @declare lines, which are kept whole.
void Reader::parseFile(const QString &file, const QString &text)
{
    static const QRegularExpression modelHeader(QStringLiteral("^model\\s+(\\w+)(?:\\s*:\\s*(\\w+))?\\s*$"));
    static const QRegularExpression setHeader(QStringLiteral("^fieldset\\s+(\\w+)\\s*$"));
    enum class Open { Nothing, Model, Set } open = Open::Nothing;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines.at(i);
        const int hash = line.indexOf(QLatin1Char('#'));
        // The test uses the trimmed text, so an indented @declare line keeps its '#'.
        if (hash >= 0 && !line.trimmed().startsWith(QLatin1String("@declare")))
            line.truncate(hash);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // at(0) cannot fail here, because a line whose trimmed text is not empty is not empty
        // itself.
        if (!line.at(0).isSpace()) {
            const QRegularExpressionMatch model = modelHeader.match(trimmed);
            const QRegularExpressionMatch set = setHeader.match(trimmed);
            if (model.hasMatch()) {
                Model m;
                m.name = model.captured(1);
                // Without ": Base", the base stays OXObject.
                if (!model.captured(2).isEmpty())
                    m.base = model.captured(2);
                m.file = file;
                m.line = lineNo;
                if (!m.name.startsWith(QLatin1String("OX")) || m.name == QLatin1String("OXObject"))
                    fail(file, lineNo, QStringLiteral("a model class is named OX followed by its schema name"));
                // The model is appended even when its name was refused, so the indented lines that
                // follow still have a model to attach to.
                m_schema.models.append(m);
                open = Open::Model;
            } else if (set.hasMatch()) {
                FieldSet s;
                s.name = set.captured(1);
                s.file = file;
                s.line = lineNo;
                m_sets.append(s);
                open = Open::Set;
            } else {
                fail(file, lineNo, QStringLiteral("expected \"model OXName [: OXBase]\" or \"fieldset NAME\""));
                // After a bad header, each indented line up to the next header is reported as a
                // member outside a model.
                open = Open::Nothing;
            }
            continue;
        }
        if (open == Open::Nothing) {
            fail(file, lineNo, QStringLiteral("member outside a model"));
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('@'))) {
            // The option is the text between '@' and the first space, and the words are the rest
            // split on spaces. For example, "@capture known into extras" gives the option capture
            // and the words known, into, extras.
            const int space = trimmed.indexOf(QLatin1Char(' '));
            const QString option = trimmed.mid(1, space < 0 ? -1 : space - 1);
            const QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
            const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (open == Open::Set) {
                fail(file, lineNo, QStringLiteral("a field set holds members only"));
                continue;
            }
            Model &model = m_schema.models.last();
            if (option == QLatin1String("json-constructor") && rest.isEmpty()) {
                model.jsonConstructor = true;
            } else if (option == QLatin1String("no-factory") && rest.isEmpty()) {
                model.inFactory = false;
            } else if (option == QLatin1String("hand-written") && !words.isEmpty()) {
                for (const QString &op : words) {
                    if (!handWritable.contains(op))
                        fail(file, lineNo, QStringLiteral("\"%1\" cannot be hand-written").arg(op));
                    // A refused name is still inserted; the failure already recorded makes
                    // readSchema return false.
                    model.handWritten.insert(op);
                }
            } else if (option == QLatin1String("capture") && words.size() == 3
                       && words.at(1) == QLatin1String("into")) {
                model.captureList = words.at(0);
                model.captureInto = words.at(2);
            } else if (option == QLatin1String("include") && words.size() == 1) {
                model.includes.append(words.at(0));
            } else if (option == QLatin1String("declare") && !rest.isEmpty()) {
                model.declarations.append(rest);
            } else if (option == QLatin1String("use") && words.size() == 1) {
                // The placeholder carries only the set name and its position. splice replaces it
                // where it stands, so the set's members keep the place of the @use line in
                // processing order.
                Member placeholder;
                placeholder.splice = words.at(0);
                placeholder.file = file;
                placeholder.line = lineNo;
                model.members.append(placeholder);
            } else {
                fail(file, lineNo, QStringLiteral("unknown or malformed option \"@%1\"").arg(option));
            }
            continue;
        }
        Member m;
        // A member with too few words is dropped; any other faulty member is still added.
        if (!parseMember(file, lineNo, trimmed, m))
            continue;
        if (open == Open::Set)
            m_sets.last().members.append(m);
        else
            m_schema.models.last().members.append(m);
    }
}

void Reader::splice()
{
    // The map points into m_sets, which splice does not change. When a name is declared twice, the
    // first declaration is the one used.
    QHash<QString, const FieldSet *> sets;
    for (const FieldSet &set : qAsConst(m_sets)) {
        if (sets.contains(set.name))
            fail(set.file, set.line, QStringLiteral("field set %1 declared twice").arg(set.name));
        else
            sets.insert(set.name, &set);
        if (set.members.isEmpty())
            fail(set.file, set.line, QStringLiteral("field set %1 holds no member").arg(set.name));
    }
    QSet<QString> used;
    for (Model &model : m_schema.models) {
        QList<Member> members;
        for (const Member &m : qAsConst(model.members)) {
            if (m.splice.isEmpty()) {
                members.append(m);
                continue;
            }
            const FieldSet *set = sets.value(m.splice);
            if (set == nullptr) {
                fail(m.file, m.line, QStringLiteral("unknown field set %1").arg(m.splice));
                continue;
            }
            used.insert(set->name);
            // Spliced members keep the file and line where the set declared them, so a
            // duplicate-key error points into the set.
            members.append(set->members);
        }
        // The rebuilt list drops placeholders whose set is unknown.
        model.members = members;
        // Keys are checked once the field sets are in: a set may bring a key that the class
        // or another set also declares.
        QHash<QString, const Member *> seen;
        for (const Member &m : qAsConst(model.members)) {
            if (const Member *first = seen.value(m.key)) {
                fail(m.file, m.line,
                     QStringLiteral("member \"%1\" of %2 declared twice (first at %3:%4)")
                         .arg(m.key, model.name, first->file)
                         .arg(first->line));
            } else {
                seen.insert(m.key, &m);
            }
        }
        // Checked after splicing, so a class made only of @use lines counts as having members.
        if (model.members.isEmpty())
            fail(model.file, model.line, QStringLiteral("class %1 holds no member").arg(model.name));
    }
    for (const FieldSet &set : qAsConst(m_sets)) {
        if (!used.contains(set.name))
            fail(set.file, set.line, QStringLiteral("field set %1 is never used").arg(set.name));
    }
}

// Searches the class's own members first, then walks up the base chain through schema.find. It
// relies on byName, so it gives correct answers only once check has filled that index.
const Member *findMember(const Schema &schema, const Model &model, const QString &key)
{
    for (const Member &m : model.members) {
        if (m.key == key)
            return &m;
    }
    const Model *base = schema.find(model.base);
    return base != nullptr ? findMember(schema, *base, key) : nullptr;
}

void Reader::check()
{
    // byName is filled before anything is looked up. When a class is declared twice, the index
    // keeps the first one.
    for (int i = 0; i < m_schema.models.size(); ++i) {
        const Model &model = m_schema.models.at(i);
        if (m_schema.byName.contains(model.name))
            fail(model.file, model.line, QStringLiteral("class %1 declared twice").arg(model.name));
        else
            m_schema.byName.insert(model.name, i);
    }
    for (const Model &model : qAsConst(m_schema.models)) {
        if (model.base != QLatin1String("OXObject")) {
            // seen starts with the class itself. For A : B and B : A, the walk from A adds B, then
            // meets A again and reports the loop.
            QSet<QString> seen{model.name};
            for (const Model *base = m_schema.find(model.base); base != nullptr; base = m_schema.find(base->base)) {
                if (seen.contains(base->name)) {
                    fail(model.file, model.line, QStringLiteral("class %1 derives from itself").arg(model.name));
                    break;
                }
                seen.insert(base->name);
            }
            // An unknown base ends the walk above at null without any error there, so it is
            // reported here.
            if (m_schema.find(model.base) == nullptr)
                fail(model.file, model.line, QStringLiteral("unknown base class %1").arg(model.base));
        }
        for (const Member &m : model.members) {
            // Nested models and elements are created through the factory by their type
            // name, so every class they name must be a model of the factory.
            const QString &e = m.elementType;
            if (isModelType(e) && e != QLatin1String("OXObject")) {
                const Model *target = m_schema.find(e);
                if (target == nullptr)
                    fail(m.file, m.line, QStringLiteral("unknown model class %1").arg(e));
                else if (!target->inFactory)
                    fail(m.file, m.line, QStringLiteral("%1 is not in the factory and cannot be nested").arg(e));
            }
            if (m.kind == Kind::Model && e == QLatin1String("OXObject"))
                fail(m.file, m.line, QStringLiteral("a single raw holder member is not a model kind"));
        }
        // The capture target may be inherited; findMember searches the base classes too.
        if (!model.captureInto.isEmpty()) {
            const Member *target = findMember(m_schema, model, model.captureInto);
            if (target == nullptr || target->kind != Kind::Map)
                fail(model.file, model.line, QStringLiteral("extra keys are captured into a map member"));
        }
    }
}

} // namespace

bool readSchema(const QStringList &files, Schema &schema, const ErrorSink &error)
{
    Reader reader(schema, error);
    schema.files = files;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            reader.fail(path, 0, QStringLiteral("cannot read the file"));
            continue;
        }
        reader.parseFile(path, QString::fromUtf8(file.readAll()));
    }
    reader.splice();
    reader.check();
    return !reader.failed();
}

} // namespace OXModelGen
