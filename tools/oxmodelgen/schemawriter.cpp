/*
 * Turns a checked Schema into C++ text: a header and a source file for each model, plus one
 * factory table for the classes that go into the factory. The small helpers map a Member's kind to
 * its declared type, initial value, release code, value test and JSON read and write statements.
 * modelHeader and modelSource combine these member by member, in the order the schema holds them.
 * allMembers walks the base chain, so key tables and capture lists include inherited keys, base
 * first. writeSchema creates the output directory and then writes each file through
 * writeIfChanged, which leaves byte-identical files untouched.
 */
#include "schemawriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace OXModelGen {

namespace {

// C++ type of one list element or map value.
QString elementCxx(const QString &element)
{
    // Element types listed as scalar are held by value; any other element is held through a
    // pointer, so "OXName" gives "OXName *".
    if (scalarTypes().contains(element))
        return element;
    return element + QStringLiteral(" *");
}

QString memberCxx(const Member &m)
{
    // Every kind but Scalar is declared as a pointer member that owns its object, e.g. a list with
    // element qint32 becomes "QList<qint32> *" and one with element OXName becomes "QList<OXName
    // *> *".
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
    case Kind::StringListMap:
        return QStringLiteral("OXStringListMap *");
    }
    return QString();
}

// "type name" with the space before the name only where the type does not end in "*".
QString declaration(const Member &m, const QString &name)
{
    const QString type = memberCxx(m);
    // E.g. "QString *" with name "t_title" gives "QString *t_title", while "qint32" with "count"
    // gives "qint32 count".
    return type.endsWith(QLatin1Char('*')) ? type + name : type + QLatin1Char(' ') + name;
}

QString lit(const QString &text)
{
    // Wraps text in a QStringLiteral expression for the generated code, e.g. title gives
    // QStringLiteral("title").
    return QStringLiteral("QStringLiteral(\"%1\")").arg(text);
}

QString setterName(const QString &key)
{
    // Only the first character is upper-cased: key "userId" gives "setUserId".
    return QStringLiteral("set") + key.left(1).toUpper() + key.mid(1);
}

QString banner(const Model &model)
{
    // Only the schema file's name is used, not its directory, so the generated text does not
    // depend on where the schema was read from.
    return QStringLiteral("// Written by oxmodelgen from src/api/schema/%1: change the schema, not this file.\n")
        .arg(QFileInfo(model.file).fileName());
}

// The keys of a class with those of its bases, base first, in processing order.
QList<const Member *> allMembers(const Schema &schema, const Model &model)
{
    // The base's list is built first, so inherited keys come before the class's own; recursion
    // stops at the first base name that schema.find does not resolve. The pointers refer into
    // schema, so they stay valid only while schema is unchanged.
    QList<const Member *> members;
    if (const Model *base = schema.find(model.base))
        members = allMembers(schema, *base);
    for (const Member &m : model.members)
        members.append(&m);
    return members;
}

const Member *findMember(const Schema &schema, const Model &model, const QString &key)
{
    // Inherited keys are searched too, so a capture target may live in a base class; the first
    // match in base-first order wins, and nullptr means no key matched.
    for (const Member *m : allMembers(schema, model)) {
        if (m->key == key)
            return m;
    }
    return nullptr;
}

// Builds the statements that free one member and reset it to nullptr; scalars need none.
// Continuation lines are indented for a method body, and the setter code re-indents them.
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
        if (scalarTypes().contains(m.elementType))
            return QStringLiteral("delete %1;\n    %1 = nullptr;").arg(k);
        // Containers of pointer elements delete each element before the container; the null test
        // guards qDeleteAll, since the container pointer itself may be null.
        return QStringLiteral("if (%1 != nullptr)\n        qDeleteAll(*%1);\n    delete %1;\n    %1 = nullptr;").arg(k);
    case Kind::StringListMap:
        return QStringLiteral("deleteStringListMap(%1);\n    %1 = nullptr;").arg(k);
    }
    return QString();
}

QString initValue(const Member &m)
{
    switch (m.kind) {
    case Kind::Scalar:
        // Scalars start at false or 0; the IsSet flag set beside them in init is what tells an
        // unset value from a real zero.
        return m.type == QLatin1String("bool") ? QStringLiteral("false") : QStringLiteral("0");
    case Kind::String:
        // A String with default="Hello" gives new QString(QStringLiteral("Hello")); without a
        // default it starts as an empty string, never null.
        return m.defaultText.isEmpty() ? QStringLiteral("new QString()")
                                       : QStringLiteral("new QString(%1)").arg(lit(m.defaultText));
    case Kind::Pointer:
        return QStringLiteral("nullptr");
    case Kind::Model:
        return QStringLiteral("new %1()").arg(m.type);
    case Kind::List:
    case Kind::Map:
    case Kind::StringListMap:
        // chopped(2) strips the trailing " *" from the member type, e.g. "QMap<QString, double> *"
        // gives new QMap<QString, double>().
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
    case Kind::StringListMap:
        return QStringLiteral("%1 != nullptr && !%1->isEmpty()").arg(k);
    }
    return QString();
}

QString readStatement(const Member &m)
{
    // String-list maps are merged into the existing map rather than replaced, so keys absent from
    // the JSON keep their entries.
    if (m.kind == Kind::StringListMap)
        return QStringLiteral("mergeJsonStringListMap(%1, jsonMember(t_json, %2));").arg(m.key, lit(m.key));
    // Every other kind goes through one helper, which receives the member's address, the key's
    // JSON value, and the type and element names as text.
    return QStringLiteral("assignJsonValue(&%1, jsonMember(t_json, %2), %3, %4);")
        .arg(m.key, lit(m.key), lit(m.type), lit(m.elementType));
}

QString writeStatement(const Member &m)
{
    const QString &k = m.key;
    switch (m.kind) {
    case Kind::Scalar:
        // A float is widened first, e.g. a float member rate becomes QJsonValue(double(rate)).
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
    case Kind::StringListMap:
        return QStringLiteral("putJsonStringListMap(%1, obj, %2);").arg(k, lit(k));
    }
    return QString();
}

QSet<QString> referencedClasses(const Model &model)
{
    QSet<QString> classes;
    for (const Member &m : model.members) {
        // OXObject and the class itself are left out. The set feeds both the includes and the
        // forward declarations of the header.
        if (isModelType(m.elementType) && m.elementType != QLatin1String("OXObject"))
            classes.insert(m.elementType);
    }
    classes.remove(model.name);
    return classes;
}

bool holdsStringListMap(const Model &model)
{
    for (const Member &m : model.members) {
        if (m.kind == Kind::StringListMap)
            return true;
    }
    return false;
}

} // namespace

QString modelHeader(const Schema &schema, const Model &model)
{
    QString text;
    QTextStream s(&text);
    s << banner(model) << "#pragma once\n\n";
    s << "#include \"" << model.base << ".h\"\n";
    s << "#include \"OXModelKey.h\"\n";
    // OXHelpers.h is included only when a member has the kind that memberCxx declares as
    // OXStringListMap.
    if (holdsStringListMap(model))
        s << "#include \"OXHelpers.h\"\n";
    QStringList nested = referencedClasses(model).values();
    // A QSet's order is unspecified, so sorting keeps the include and forward-declaration order
    // stable between runs; writeIfChanged then sees identical text.
    nested.sort();
    for (const QString &c : qAsConst(nested))
        s << "#include \"" << c << ".h\"\n";
    for (const QString &inc : model.includes)
        s << "#include \"" << inc << "\"\n";
    s << "\n#include <QDate>\n#include <QDateTime>\n#include <QJsonObject>\n#include <QList>\n#include <QMap>\n"
         "#include <QString>\n";
    if (!model.captureList.isEmpty())
        s << "#include <QStringList>\n";
    s << "\n#include <cstddef>\n";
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
        s << "    void " << setterName(m.key) << "(" << declaration(m, QStringLiteral("t_") + m.key) << ");\n";
    // extra records whether the blank line before the custom getters has been written, so it
    // appears once and only when a getter exists.
    bool extra = false;
    for (const Member &m : model.members) {
        if (!m.getter.isEmpty()) {
            if (!extra)
                s << "\n";
            extra = true;
            s << "    " << declaration(m, m.getter) << "() const { return " << m.key << "; }\n";
        }
    }
    if (!model.declarations.isEmpty()) {
        s << "\n";
        for (const QString &d : model.declarations)
            s << "    " << d << "\n";
    }
    s << "\n    // One member per JSON property, named as its key; public, they serve as the getters.\n";
    // declared-last members move to the end of the declarations only; init, cleanup, reading,
    // writing and the setters still follow model.members.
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
        s << "    " << declaration(m, m.key) << ";\n";
        s << "    bool " << m.key << "IsSet;\n";
    }
    if (!model.captureList.isEmpty()) {
        s << "\n    // Every key the class reads; any other top-level key is kept in " << model.captureInto << ".\n";
        s << "    static const QStringList " << model.captureList << ";\n";
    }
    // keyCount includes the bases' keys and must equal the number of jsonKeys rows that
    // modelSource writes from the same allMembers list.
    const int keyCount = allMembers(schema, model).size();
    s << "\n    // Every JSON key of the class, its bases' first, in processing order, with the type\n"
         "    // names the JSON helpers are given for it.\n";
    s << "    static constexpr std::size_t jsonKeyCount = " << keyCount << ";\n";
    s << "    static const OXModelKey jsonKeys[jsonKeyCount];\n";
    s << "\nprivate:\n    void init();\n    void cleanup();\n};\n\n} // namespace Orvex\n";
    return text;
}

QString modelSource(const Schema &schema, const Model &model)
{
    const QString &n = model.name;
    // For any base other than OXObject, the base's loadJsonObject, toJsonObject and hasAnyValue
    // run before the class's own members.
    const bool derived = model.base != QLatin1String("OXObject");
    QString text;
    QTextStream s(&text);
    s << banner(model) << "#include \"" << n << ".h\"\n\n#include \"OXHelpers.h\"\n\n#include <QtAlgorithms>\n\n";
    s << "namespace Orvex {\n\n";
    if (!model.captureList.isEmpty()) {
        // The capture list holds every key of the class and its bases, so the generated loop
        // treats only keys outside all of them as extra.
        s << "const QStringList " << n << "::" << model.captureList << " = {\n";
        for (const Member *m : allMembers(schema, model))
            s << "    " << lit(m->key) << ",\n";
        s << "};\n\n";
    }
    s << "const OXModelKey " << n << "::jsonKeys[" << n << "::jsonKeyCount] = {\n";
    for (const Member *m : allMembers(schema, model))
        s << "    {\"" << m->key << "\", \"" << m->type << "\", \"" << m->elementType << "\"},\n";
    s << "};\n\n";
    s << n << "::" << n << "()\n{\n    init();\n}\n\n";
    // The JSON constructor delegates to the default constructor so that init runs first, then
    // loads through this class's own loadJson.
    if (model.jsonConstructor)
        s << n << "::" << n << "(QString t_json)\n    : " << n << "()\n{\n    " << n << "::loadJson(t_json);\n}\n\n";
    s << n << "::~" << n << "()\n{\n    cleanup();\n}\n\n";

    s << "void " << n << "::init()\n{\n";
    // init and cleanup touch only the class's own members; inherited members are left to the base
    // class.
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

    // Each of these four methods is skipped when named in @hand-written, leaving its definition to
    // the hand-written file.
    if (!model.handWritten.contains(QStringLiteral("loadJsonObject"))) {
        s << "void " << n << "::loadJsonObject(QJsonObject t_json)\n{\n";
        if (derived)
            s << "    " << model.base << "::loadJsonObject(t_json);\n";
        for (const Member &m : model.members) {
            // unread members are skipped here, yet they still appear in jsonKeys and in the
            // capture list, so such a key is neither read nor captured.
            if (!m.unread)
                s << "    " << readStatement(m) << "\n";
        }
        if (!model.captureList.isEmpty()) {
            const Member *into = findMember(schema, model, model.captureInto);
            s << "\n    QJsonObject extraKeys;\n";
            s << "    for (auto it = t_json.constBegin(); it != t_json.constEnd(); ++it) {\n";
            s << "        if (!" << model.captureList << ".contains(it.key()))\n";
            s << "            extraKeys.insert(it.key(), it.value());\n    }\n";
            // The capture member is assigned only when at least one extra key exists, so JSON
            // without extras leaves it as it was.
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
            // always scalars are written unconditionally; always models still pass through
            // hasValue(m, true), which requires a non-null pointer.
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
        // With no base and no testable members, the method returns false outright instead of an
        // empty expression.
        if (tests.isEmpty())
            s << "    return false;\n";
        else
            s << "    return " << tests.join(QStringLiteral("\n        || ")) << ";\n";
        s << "}\n\n";
    }

    for (const Member &m : model.members) {
        s << "void " << n << "::" << setterName(m.key) << "(" << declaration(m, QStringLiteral("t_") + m.key)
          << ")\n{\n";
        // Scalars are plain assignments. For the other kinds, the old object is released only when
        // the new pointer differs, so passing the current pointer back does not delete it.
        if (m.kind == Kind::Scalar) {
            s << "    " << m.key << " = t_" << m.key << ";\n";
        } else {
            QString r = release(m);
            // Deepens the release text's indentation so that it sits inside the generated if
            // block.
            r.replace(QStringLiteral("\n    "), QStringLiteral("\n        "));
            s << "    if (" << m.key << " != t_" << m.key << ") {\n        " << r << "\n        " << m.key << " = t_"
              << m.key << ";\n    }\n";
        }
        // The flag is raised even when the same value or pointer is set again.
        s << "    " << m.key << "IsSet = true;\n}\n\n";
    }
    s << "} // namespace Orvex\n";
    return text;
}

QString factoryTable(const Schema &schema)
{
    QStringList names;
    for (const Model &model : schema.models) {
        // @no-factory classes are left out, and sorting keeps the includes and the table rows
        // stable between runs.
        if (model.inFactory)
            names.append(model.name);
    }
    names.sort();
    QString text;
    QTextStream s(&text);
    s << "// Written by oxmodelgen from src/api/schema: change the schema, not this file.\n";
    s << "#include \"OXModelFactory.h\"\n\n";
    for (const QString &name : qAsConst(names))
        s << "#include \"" << name << ".h\"\n";
    s << "\nnamespace Orvex {\n\nnamespace {\n\ntemplate<typename T>\nOXObject *make()\n{\n    return new T();\n}\n\n"
         "} // namespace\n\n";
    s << "const OXModelTableEntry modelTable[] = {\n";
    for (const QString &name : qAsConst(names))
        s << "    {\"" << name << "\", &make<" << name << ">, " << name << "::jsonKeys, " << name
          << "::jsonKeyCount},\n";
    // An empty table still gets one null row, because a C++ array cannot have size zero;
    // modelTableSize stays 0, so that row is never counted.
    if (names.isEmpty())
        s << "    {nullptr, nullptr, nullptr, 0},\n";
    s << "};\n\nconst std::size_t modelTableSize = " << names.size() << ";\n\n} // namespace Orvex\n";
    return text;
}

namespace {

bool writeIfChanged(const QString &outputDir, const QString &fileName, const QString &text)
{
    const QString path = QDir(outputDir).filePath(fileName);
    const QByteArray bytes = text.toUtf8();
    QFile existing(path);
    // When the existing file already holds exactly these bytes, nothing is written and its
    // timestamp stays. A missing file fails the open and falls through to writing.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    existing.close();
    QFile out(path);
    // A failed open and a short write both count as failure.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "oxmodelgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

bool writeSchema(const Schema &schema, const QString &outputDir)
{
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(outputDir)) {
        std::fprintf(stderr, "oxmodelgen: cannot create %s\n", qPrintable(outputDir));
        return false;
    }
    bool ok = true;
    for (const Model &model : schema.models) {
        // The call comes before ok in the expression, so one failed file does not stop the
        // remaining files from being written.
        ok = writeIfChanged(outputDir, model.name + QStringLiteral(".h"), modelHeader(schema, model)) && ok;
        ok = writeIfChanged(outputDir, model.name + QStringLiteral(".cpp"), modelSource(schema, model)) && ok;
    }
    return writeIfChanged(outputDir, QStringLiteral("OXModelTable.cpp"), factoryTable(schema)) && ok;
}

} // namespace OXModelGen
