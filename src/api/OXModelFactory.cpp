/*
 * Looks model classes up by name in the generated modelTable. A name-to-creator hash, built once
 * on first use, serves creation and name checks, while the name list and the key lookup walk the
 * table itself in table order. createModel(json, className) builds an empty object, lets it load
 * the text and keeps whichever object loadJson answers.
 */
#include "OXModelFactory.h"

#include "OXObject.h"

#include <QHash>

namespace Orvex {

namespace {

const QHash<QString, OXModelCreator> &creators()
{
    static const QHash<QString, OXModelCreator> byName = [] {
        QHash<QString, OXModelCreator> table;
        table.reserve(int(modelTableSize));
        // QHash::insert replaces an existing key, so a name listed twice creates through its last
        // entry, while modelNames lists it twice and modelKeys appends both key lists.
        for (std::size_t i = 0; i < modelTableSize; ++i)
            table.insert(QString::fromLatin1(modelTable[i].name), modelTable[i].create);
        return table;
    }();
    return byName;
}

} // namespace

OXObject *createModel(const QString &className)
{
    const OXModelCreator create = creators().value(className, nullptr);
    return create != nullptr ? create() : nullptr;
}

void *createModel(const QString &json, const QString &className)
{
    // Matches by prefix, so "QStringList" also yields a plain QString, and the json is not read.
    if (className.startsWith(QLatin1String("QString")))
        return new QString;
    OXObject *model = createModel(className);
    if (model == nullptr)
        return nullptr;
    OXObject *loaded = model->loadJson(json);
    // Every model of the table loads itself; should one ever answer a new object instead,
    // the empty one must not leak.
    if (loaded != model)
        delete model;
    return loaded;
}

bool isModelName(const QString &className)
{
    return creators().contains(className);
}

QStringList modelNames()
{
    QStringList names;
    names.reserve(int(modelTableSize));
    for (std::size_t i = 0; i < modelTableSize; ++i)
        names.append(QString::fromLatin1(modelTable[i].name));
    return names;
}

QList<OXModelKey> modelKeys(const QString &className)
{
    QList<OXModelKey> keys;
    for (std::size_t i = 0; i < modelTableSize; ++i) {
        if (className == QLatin1String(modelTable[i].name)) {
            for (std::size_t k = 0; k < modelTable[i].keyCount; ++k)
                keys.append(modelTable[i].keys[k]);
        }
    }
    return keys;
}

} // namespace Orvex
