// oxmodelgen: writes the REST model classes and the model factory's table from the model
// schema (src/api/models.schema). Every model class follows one pattern; the schema
// declares each class once (its members in processing order, with JSON key and type, and
// its few departures as flags) and this tool writes OXName.h / OXName.cpp for each class
// and OXModelTable.cpp for the factory. Files whose text has not changed are left alone so
// that a schema edit rebuilds only what it touches.
//
// Usage: oxmodelgen <schema> <output folder>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

enum class Kind { Scalar, String, Pointer, Model, List, Map };

struct Member
{
    QString key;
    QString type;        // type name given to the JSON helpers
    QString elementType; // element type name given to the JSON helpers
    Kind kind = Kind::Scalar;
    bool always = false;       // scalar written whatever its flag; model written whenever not null
    bool unread = false;       // the key is not read when loading
    bool declaredLast = false; // declared after every other member, processed in its place
    QString getter;            // an accessor whose name differs from the member
    QString defaultText;       // the initial text of a string member
    int line = 0;
};

struct Model
{
    QString name;
    QString base = QStringLiteral("OXObject");
    QList<Member> members;
    bool jsonConstructor = false;
    bool inFactory = true;
    QSet<QString> handWritten;
    QString captureList; // name of the known-key list of extra-key capture
    QString captureInto; // map member that receives the extra keys
    QStringList includes;
    QStringList declarations;
    int line = 0;
};

const QSet<QString> scalarTypes = {"bool", "qint32", "qint64", "float", "double"};
const QSet<QString> pointerTypes = {"QDateTime", "QDate", "QByteArray"};
const QSet<QString> handWritable = {"toJsonObject", "loadJsonObject", "hasAnyValue", "toJsonText"};
const QSet<QString> cxxKeywords = {
    "alignas",  "alignof", "and",      "asm",       "auto",     "bool",      "break",     "case",     "catch",
    "char",     "class",   "const",    "constexpr", "continue", "default",   "delete",    "do",       "double",
    "else",     "enum",    "explicit", "export",    "extern",   "false",     "float",     "for",      "friend",
    "goto",     "if",      "inline",   "int",       "long",     "mutable",   "namespace", "new",      "noexcept",
    "not",      "nullptr", "operator", "or",        "private",  "protected", "public",    "register", "return",
    "short",    "signed",  "sizeof",   "static",    "struct",   "switch",    "template",  "this",     "throw",
    "true",     "try",     "typedef",  "typename",  "union",    "unsigned",  "using",     "virtual",  "void",
    "volatile", "while",   "signals",  "slots",     "emit"};

QString schemaPath;
bool failed = false;

void fail(int line, const QString &message)
{
    std::fprintf(stderr, "%s:%d: error: %s\n", qPrintable(schemaPath), line, qPrintable(message));
    failed = true;
}

bool isModelType(const QString &type)
{
    return type.startsWith(QLatin1String("OX"));
}

// C++ type of one list element or map value.
QString elementCxx(const QString &element)
{
    if (scalarTypes.contains(element))
        return element;
    return element + QStringLiteral(" *");
}

QString memberCxx(const Member &m)
{
    switch (m.kind) {
    case Kind::Scalar:
        return m.type;
    case Kind::String:
    case Kind::Pointer:
    case Kind::Model:
        return m.type + QStringLiteral(" *");
    case Kind::List:
        return QStringLiteral("QList<%1> *").arg(elementCxx(m.elementType));
    case Kind::Map:
        return QStringLiteral("QMap<QString, %1> *").arg(elementCxx(m.elementType));
    }
    return QString();
}

QString lit(const QString &text)
{
    return QStringLiteral("QStringLiteral(\"%1\")").arg(text);
}

QString setterName(const QString &key)
{
    return QStringLiteral("set") + key.left(1).toUpper() + key.mid(1);
}

// Parsing ------------------------------------------------------------------------------

bool parseType(const QString &text, Member &m)
{
    static const QRegularExpression container(QStringLiteral("^(QList|QMap)<(\\w+)>$"));
    const QRegularExpressionMatch match = container.match(text);
    if (match.hasMatch()) {
        m.type = match.captured(1);
        m.elementType = match.captured(2);
        m.kind = m.type == QLatin1String("QList") ? Kind::List : Kind::Map;
        const QString &e = m.elementType;
        return scalarTypes.contains(e) || pointerTypes.contains(e) || e == QLatin1String("QString") || isModelType(e);
    }
    if (scalarTypes.contains(text)) {
        m.type = text;
        m.kind = Kind::Scalar;
        return true;
    }
    if (text == QLatin1String("QString")) {
        m.type = m.elementType = text;
        m.kind = Kind::String;
        return true;
    }
    if (pointerTypes.contains(text)) {
        m.type = m.elementType = text;
        m.kind = Kind::Pointer;
        return true;
    }
    if (isModelType(text) && text != QLatin1String("OXObject")) {
        m.type = m.elementType = text;
        m.kind = Kind::Model;
        return true;
    }
    return false;
}

QList<Model> parseSchema(const QString &text)
{
    QList<Model> models;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression header(QStringLiteral("^model\\s+(\\w+)(?:\\s*:\\s*(\\w+))?\\s*$"));
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines.at(i);
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0 && !line.trimmed().startsWith(QLatin1String("@declare")))
            line.truncate(hash);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!line.at(0).isSpace()) {
            const QRegularExpressionMatch match = header.match(trimmed);
            if (!match.hasMatch()) {
                fail(lineNo, QStringLiteral("expected \"model OXName [: OXBase]\""));
                continue;
            }
            Model model;
            model.name = match.captured(1);
            if (!match.captured(2).isEmpty())
                model.base = match.captured(2);
            model.line = lineNo;
            if (!model.name.startsWith(QLatin1String("OX")) || model.name == QLatin1String("OXObject"))
                fail(lineNo, QStringLiteral("a model class is named OX followed by its schema name"));
            models.append(model);
            continue;
        }
        if (models.isEmpty()) {
            fail(lineNo, QStringLiteral("member outside a model"));
            continue;
        }
        Model &model = models.last();
        if (trimmed.startsWith(QLatin1Char('@'))) {
            const int space = trimmed.indexOf(QLatin1Char(' '));
            const QString option = trimmed.mid(1, space < 0 ? -1 : space - 1);
            const QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
            const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (option == QLatin1String("json-constructor") && rest.isEmpty()) {
                model.jsonConstructor = true;
            } else if (option == QLatin1String("no-factory") && rest.isEmpty()) {
                model.inFactory = false;
            } else if (option == QLatin1String("hand-written") && !words.isEmpty()) {
                for (const QString &op : words) {
                    if (!handWritable.contains(op))
                        fail(lineNo, QStringLiteral("\"%1\" cannot be hand-written").arg(op));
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
            } else {
                fail(lineNo, QStringLiteral("unknown or malformed option \"@%1\"").arg(option));
            }
            continue;
        }
        // A member: key, type, then flags.
        static const QRegularExpression fields(QStringLiteral("(\\w+=\"[^\"]*\"|\\S+)"));
        QStringList words;
        for (auto it = fields.globalMatch(trimmed); it.hasNext();)
            words.append(it.next().captured(1));
        if (words.size() < 2) {
            fail(lineNo, QStringLiteral("expected \"key Type [flags]\""));
            continue;
        }
        Member m;
        m.key = words.at(0);
        m.line = lineNo;
        if (!identifier.match(m.key).hasMatch() || cxxKeywords.contains(m.key))
            fail(lineNo, QStringLiteral("the JSON key \"%1\" cannot name a C++ member").arg(m.key));
        if (!parseType(words.at(1), m))
            fail(lineNo, QStringLiteral("unknown type \"%1\"").arg(words.at(1)));
        for (int w = 2; w < words.size(); ++w) {
            const QString &flag = words.at(w);
            if (flag == QLatin1String("always")) {
                m.always = true;
                if (m.kind != Kind::Scalar && m.kind != Kind::Model)
                    fail(lineNo, QStringLiteral("\"always\" applies to scalars and nested models"));
            } else if (flag == QLatin1String("unread")) {
                m.unread = true;
            } else if (flag == QLatin1String("declared-last")) {
                m.declaredLast = true;
            } else if (flag.startsWith(QLatin1String("getter="))) {
                m.getter = flag.mid(7);
                if (!identifier.match(m.getter).hasMatch())
                    fail(lineNo, QStringLiteral("bad getter name"));
            } else if (flag.startsWith(QLatin1String("default=\"")) && flag.endsWith(QLatin1Char('"'))) {
                m.defaultText = flag.mid(9, flag.size() - 10);
                if (m.kind != Kind::String || m.defaultText.contains(QLatin1Char('\\')))
                    fail(lineNo, QStringLiteral("a default is a plain text of a string member"));
            } else {
                fail(lineNo, QStringLiteral("unknown flag \"%1\"").arg(flag));
            }
        }
        for (const Member &other : qAsConst(model.members)) {
            if (other.key == m.key)
                fail(lineNo, QStringLiteral("member \"%1\" declared twice").arg(m.key));
        }
        model.members.append(m);
    }
    return models;
}

// Checks across classes -----------------------------------------------------------------

QHash<QString, const Model *> byName;

// The keys of a class with those of its bases, base first, in processing order.
QStringList allKeys(const Model &model)
{
    QStringList keys;
    if (const Model *base = byName.value(model.base))
        keys = allKeys(*base);
    for (const Member &m : model.members)
        keys.append(m.key);
    return keys;
}

const Member *findMember(const Model &model, const QString &key)
{
    for (const Member &m : model.members) {
        if (m.key == key)
            return &m;
    }
    const Model *base = byName.value(model.base);
    return base != nullptr ? findMember(*base, key) : nullptr;
}

void checkModels(const QList<Model> &models)
{
    for (const Model &model : models) {
        if (byName.contains(model.name))
            fail(model.line, QStringLiteral("class %1 declared twice").arg(model.name));
        byName.insert(model.name, &model);
    }
    for (const Model &model : models) {
        if (model.base != QLatin1String("OXObject")) {
            QSet<QString> seen{model.name};
            for (const Model *base = byName.value(model.base); base != nullptr; base = byName.value(base->base)) {
                if (seen.contains(base->name)) {
                    fail(model.line, QStringLiteral("class %1 derives from itself").arg(model.name));
                    break;
                }
                seen.insert(base->name);
            }
            if (!byName.contains(model.base))
                fail(model.line, QStringLiteral("unknown base class %1").arg(model.base));
        }
        for (const Member &m : model.members) {
            // Nested models and elements are created through the factory by their type
            // name, so every class they name must be a model of the factory.
            const QString &e = m.elementType;
            if (isModelType(e) && e != QLatin1String("OXObject")) {
                const Model *target = byName.value(e);
                if (target == nullptr)
                    fail(m.line, QStringLiteral("unknown model class %1").arg(e));
                else if (!target->inFactory)
                    fail(m.line, QStringLiteral("%1 is not in the factory and cannot be nested").arg(e));
            }
            if (m.kind == Kind::Model && e == QLatin1String("OXObject"))
                fail(m.line, QStringLiteral("a single raw holder member is not a model kind"));
        }
        if (!model.captureInto.isEmpty()) {
            const Member *target = findMember(model, model.captureInto);
            if (target == nullptr || target->kind != Kind::Map)
                fail(model.line, QStringLiteral("extra keys are captured into a map member"));
        }
    }
}

// Writing ------------------------------------------------------------------------------

QString outputDir;

void writeIfChanged(const QString &fileName, const QString &text)
{
    const QString path = QDir(outputDir).filePath(fileName);
    const QByteArray bytes = text.toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return;
    existing.close();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "oxmodelgen: cannot write %s\n", qPrintable(path));
        failed = true;
    }
}

const char *const banner = "// Written by oxmodelgen from src/api/models.schema: change the schema, not this file.\n";

QString release(const Member &m)
{
    const QString &k = m.key;
    switch (m.kind) {
    case Kind::Scalar:
        return QString();
    case Kind::String:
    case Kind::Pointer:
    case Kind::Model:
        return QStringLiteral("delete %1;\n    %1 = nullptr;").arg(k);
    case Kind::List:
    case Kind::Map:
        if (scalarTypes.contains(m.elementType))
            return QStringLiteral("delete %1;\n    %1 = nullptr;").arg(k);
        return QStringLiteral("if (%1 != nullptr)\n        qDeleteAll(*%1);\n    delete %1;\n    %1 = nullptr;").arg(k);
    }
    return QString();
}

QString initValue(const Member &m)
{
    switch (m.kind) {
    case Kind::Scalar:
        return m.type == QLatin1String("bool") ? QStringLiteral("false") : QStringLiteral("0");
    case Kind::String:
        return m.defaultText.isEmpty() ? QStringLiteral("new QString()")
                                       : QStringLiteral("new QString(%1)").arg(lit(m.defaultText));
    case Kind::Pointer:
        return QStringLiteral("nullptr");
    case Kind::Model:
        return QStringLiteral("new %1()").arg(m.type);
    case Kind::List:
    case Kind::Map:
        return QStringLiteral("new %1()").arg(memberCxx(m).chopped(2));
    }
    return QString();
}

// The test of toJsonObject and hasAnyValue whether a member carries a value.
QString hasValue(const Member &m, bool writing)
{
    const QString &k = m.key;
    switch (m.kind) {
    case Kind::Scalar:
        return QStringLiteral("%1IsSet").arg(k);
    case Kind::String:
        return QStringLiteral("%1 != nullptr && !%1->isEmpty()").arg(k);
    case Kind::Pointer:
        return QStringLiteral("%1 != nullptr").arg(k);
    case Kind::Model:
        return writing && m.always ? QStringLiteral("%1 != nullptr").arg(k)
                                   : QStringLiteral("%1 != nullptr && %1->hasAnyValue()").arg(k);
    case Kind::List:
    case Kind::Map:
        return QStringLiteral("%1 != nullptr && !%1->isEmpty()").arg(k);
    }
    return QString();
}

QString writeStatement(const Member &m)
{
    const QString &k = m.key;
    switch (m.kind) {
    case Kind::Scalar:
        return QStringLiteral("obj.insert(%1, QJsonValue(%2));")
            .arg(lit(k), m.type == QLatin1String("float") ? QStringLiteral("double(%1)").arg(k) : k);
    case Kind::String:
    case Kind::Pointer:
    case Kind::Model:
        return QStringLiteral("putJsonValue(%1, %2, obj, %3);").arg(lit(k), k, lit(m.type));
    case Kind::List:
        return QStringLiteral("putJsonArray(%1, obj, %2, %3);").arg(k, lit(k), lit(m.elementType));
    case Kind::Map:
        return QStringLiteral("putJsonMap(%1, obj, %2, %3);").arg(k, lit(k), lit(m.elementType));
    }
    return QString();
}

QSet<QString> referencedClasses(const Model &model)
{
    QSet<QString> classes;
    for (const Member &m : model.members) {
        if (isModelType(m.elementType) && m.elementType != QLatin1String("OXObject"))
            classes.insert(m.elementType);
    }
    classes.remove(model.name);
    return classes;
}

QString header(const Model &model)
{
    QString text;
    QTextStream s(&text);
    s << banner << "#pragma once\n\n";
    s << "#include \"" << model.base << ".h\"\n";
    QStringList nested = referencedClasses(model).values();
    nested.sort();
    for (const QString &c : qAsConst(nested))
        s << "#include \"" << c << ".h\"\n";
    for (const QString &inc : model.includes)
        s << "#include \"" << inc << "\"\n";
    s << "\n#include <QDate>\n#include <QDateTime>\n#include <QJsonObject>\n#include <QList>\n#include <QMap>\n"
         "#include <QString>\n";
    if (!model.captureList.isEmpty())
        s << "#include <QStringList>\n";
    s << "\nnamespace Orvex {\n\n";
    for (const QString &c : qAsConst(nested))
        s << "class " << c << ";\n";
    if (!nested.isEmpty())
        s << "\n";
    s << "class " << model.name << " : public " << model.base << "\n{\npublic:\n";
    s << "    " << model.name << "();\n";
    if (model.jsonConstructor)
        s << "    explicit " << model.name << "(QString t_json);\n";
    s << "\n";
    s << "    QJsonObject toJsonObject() const override;\n";
    s << "    ~" << model.name << "() override;\n";
    s << "    OXObject *loadJson(QString t_json) override;\n";
    s << "    void loadJsonObject(QJsonObject t_json) override;\n";
    s << "    QString toJsonText() const override;\n";
    s << "    bool hasAnyValue() const override;\n\n";
    // Setters take ownership of what they are given and raise the member's flag.
    for (const Member &m : model.members)
        s << "    void " << setterName(m.key) << "(" << memberCxx(m) << (m.kind == Kind::Scalar ? " " : "") << "t_"
          << m.key << ");\n";
    bool extra = false;
    for (const Member &m : model.members) {
        if (!m.getter.isEmpty()) {
            if (!extra)
                s << "\n";
            extra = true;
            s << "    " << memberCxx(m) << (m.kind == Kind::Scalar ? " " : "") << m.getter << "() const { return "
              << m.key << "; }\n";
        }
    }
    if (!model.declarations.isEmpty()) {
        s << "\n";
        for (const QString &d : model.declarations)
            s << "    " << d << "\n";
    }
    s << "\n    // One member per JSON property, named as its key; public, they serve as the getters.\n";
    QList<Member> declared;
    for (const Member &m : model.members) {
        if (!m.declaredLast)
            declared.append(m);
    }
    for (const Member &m : model.members) {
        if (m.declaredLast)
            declared.append(m);
    }
    for (const Member &m : qAsConst(declared)) {
        s << "    " << memberCxx(m) << (m.kind == Kind::Scalar ? " " : "") << m.key << ";\n";
        s << "    bool " << m.key << "IsSet;\n";
    }
    if (!model.captureList.isEmpty()) {
        s << "\n    // Every key the class reads; any other top-level key is kept in " << model.captureInto << ".\n";
        s << "    static const QStringList " << model.captureList << ";\n";
    }
    s << "\nprivate:\n    void init();\n    void cleanup();\n};\n\n} // namespace Orvex\n";
    return text;
}

QString source(const Model &model)
{
    const QString &n = model.name;
    const bool derived = model.base != QLatin1String("OXObject");
    QString text;
    QTextStream s(&text);
    s << banner << "#include \"" << n << ".h\"\n\n#include \"OXHelpers.h\"\n\n#include <QtAlgorithms>\n\n";
    s << "namespace Orvex {\n\n";
    if (!model.captureList.isEmpty()) {
        s << "const QStringList " << n << "::" << model.captureList << " = {\n";
        const QStringList keys = allKeys(model);
        for (const QString &k : keys)
            s << "    " << lit(k) << ",\n";
        s << "};\n\n";
    }
    s << n << "::" << n << "()\n{\n    init();\n}\n\n";
    if (model.jsonConstructor)
        s << n << "::" << n << "(QString t_json)\n    : " << n << "()\n{\n    " << n << "::loadJson(t_json);\n}\n\n";
    s << n << "::~" << n << "()\n{\n    cleanup();\n}\n\n";

    s << "void " << n << "::init()\n{\n";
    for (const Member &m : model.members)
        s << "    " << m.key << " = " << initValue(m) << ";\n    " << m.key << "IsSet = false;\n";
    s << "}\n\n";

    s << "void " << n << "::cleanup()\n{\n";
    for (const Member &m : model.members) {
        const QString r = release(m);
        if (!r.isEmpty())
            s << "    " << r << "\n";
    }
    s << "}\n\n";

    s << "OXObject *" << n << "::loadJson(QString t_json)\n{\n    return loadModelJson(this, t_json);\n}\n\n";

    if (!model.handWritten.contains(QStringLiteral("loadJsonObject"))) {
        s << "void " << n << "::loadJsonObject(QJsonObject t_json)\n{\n";
        if (derived)
            s << "    " << model.base << "::loadJsonObject(t_json);\n";
        for (const Member &m : model.members) {
            if (m.unread)
                continue;
            s << "    assignJsonValue(&" << m.key << ", jsonMember(t_json, " << lit(m.key) << "), " << lit(m.type)
              << ", " << lit(m.elementType) << ");\n";
        }
        if (!model.captureList.isEmpty()) {
            const Member *into = findMember(model, model.captureInto);
            s << "\n    QJsonObject extraKeys;\n";
            s << "    for (auto it = t_json.constBegin(); it != t_json.constEnd(); ++it) {\n";
            s << "        if (!" << model.captureList << ".contains(it.key()))\n";
            s << "            extraKeys.insert(it.key(), it.value());\n    }\n";
            s << "    if (!extraKeys.isEmpty())\n";
            s << "        assignJsonValue(&" << into->key << ", extraKeys, " << lit(into->type) << ", "
              << lit(into->elementType) << ");\n";
        }
        s << "}\n\n";
    }

    if (!model.handWritten.contains(QStringLiteral("toJsonObject"))) {
        s << "QJsonObject " << n << "::toJsonObject() const\n{\n";
        s << "    QJsonObject obj" << (derived ? QStringLiteral(" = %1::toJsonObject()").arg(model.base) : QString())
          << ";\n";
        for (const Member &m : model.members) {
            if (m.always && m.kind == Kind::Scalar)
                s << "    " << writeStatement(m) << "\n";
            else
                s << "    if (" << hasValue(m, true) << ")\n        " << writeStatement(m) << "\n";
        }
        s << "    return obj;\n}\n\n";
    }

    if (!model.handWritten.contains(QStringLiteral("toJsonText")))
        s << "QString " << n << "::toJsonText() const\n{\n    return modelJsonText(*this);\n}\n\n";

    if (!model.handWritten.contains(QStringLiteral("hasAnyValue"))) {
        s << "bool " << n << "::hasAnyValue() const\n{\n";
        QStringList tests;
        if (derived)
            tests.append(model.base + QStringLiteral("::hasAnyValue()"));
        // Date-times do not count.
        for (const Member &m : model.members) {
            if (m.kind != Kind::Pointer)
                tests.append(QStringLiteral("(%1)").arg(hasValue(m, false)));
        }
        if (tests.isEmpty())
            s << "    return false;\n";
        else
            s << "    return " << tests.join(QStringLiteral("\n        || ")) << ";\n";
        s << "}\n\n";
    }

    for (const Member &m : model.members) {
        s << "void " << n << "::" << setterName(m.key) << "(" << memberCxx(m) << (m.kind == Kind::Scalar ? " " : "")
          << "t_" << m.key << ")\n{\n";
        if (m.kind == Kind::Scalar) {
            s << "    " << m.key << " = t_" << m.key << ";\n";
        } else {
            QString r = release(m);
            r.replace(QStringLiteral("\n    "), QStringLiteral("\n        "));
            s << "    if (" << m.key << " != t_" << m.key << ") {\n        " << r << "\n        " << m.key << " = t_"
              << m.key << ";\n    }\n";
        }
        s << "    " << m.key << "IsSet = true;\n}\n\n";
    }
    s << "} // namespace Orvex\n";
    return text;
}

QString factoryTable(const QList<Model> &models)
{
    QStringList names;
    for (const Model &model : models) {
        if (model.inFactory)
            names.append(model.name);
    }
    names.sort();
    QString text;
    QTextStream s(&text);
    s << banner << "#include \"OXModelFactory.h\"\n\n";
    for (const QString &name : qAsConst(names))
        s << "#include \"" << name << ".h\"\n";
    s << "\nnamespace Orvex {\n\nnamespace {\n\ntemplate<typename T>\nOXObject *make()\n{\n    return new T();\n}\n\n"
         "} // namespace\n\n";
    s << "const OXModelTableEntry modelTable[] = {\n";
    for (const QString &name : qAsConst(names))
        s << "    {\"" << name << "\", &make<" << name << ">},\n";
    if (names.isEmpty())
        s << "    {nullptr, nullptr},\n";
    s << "};\n\nconst std::size_t modelTableSize = " << names.size() << ";\n\n} // namespace Orvex\n";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: oxmodelgen <schema> <output folder>\n");
        return 2;
    }
    schemaPath = args.at(1);
    outputDir = args.at(2);
    QFile file(schemaPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "oxmodelgen: cannot read %s\n", qPrintable(schemaPath));
        return 1;
    }
    const QList<Model> models = parseSchema(QString::fromUtf8(file.readAll()));
    checkModels(models);
    if (failed)
        return 1;
    if (!QDir().mkpath(outputDir)) {
        std::fprintf(stderr, "oxmodelgen: cannot create %s\n", qPrintable(outputDir));
        return 1;
    }
    for (const Model &model : models) {
        writeIfChanged(model.name + QStringLiteral(".h"), header(model));
        writeIfChanged(model.name + QStringLiteral(".cpp"), source(model));
    }
    writeIfChanged(QStringLiteral("OXModelTable.cpp"), factoryTable(models));
    return failed ? 1 : 0;
}
