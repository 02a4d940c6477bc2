#pragma once

// The model schema as oxmodelgen holds it once every file has been read: classes with their
// members in processing order, named field sets already spliced in.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace OXModelGen {

enum class Kind {
    Scalar,        // bool, qint32, qint64, float, double: held by value with a flag
    String,        // owned QString, never null
    Pointer,       // owned QDateTime, QDate or QByteArray; null while absent
    Model,         // owned nested model, never null
    List,          // owned QList of values or owned pointers
    Map,           // owned QMap from text to values or owned pointers
    StringListMap, // owned QMap from text to owned lists of owned texts, merged by key
};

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
    QString splice;            // set on a placeholder that stands for a named field set
    QString file;
    int line = 0;
};

// A named list of members that several classes repeat in place (no C++ base class).
struct FieldSet
{
    QString name;
    QList<Member> members;
    QString file;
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
    QString file;
    int line = 0;
};

struct Schema
{
    QList<Model> models;
    QHash<QString, int> byName; // index into models
    QStringList files;          // the schema files, as given

    const Model *find(const QString &name) const
    {
        const int index = byName.value(name, -1);
        return index < 0 ? nullptr : &models.at(index);
    }
};

inline bool isModelType(const QString &type)
{
    return type.startsWith(QLatin1String("OX"));
}

const QSet<QString> &scalarTypes();
const QSet<QString> &pointerTypes();

} // namespace OXModelGen
