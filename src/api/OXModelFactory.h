#pragma once

#include "OXModelKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace Orvex {

class OXObject;

// A new default object of one model class; the caller owns it.
using OXModelCreator = OXObject *(*)();

struct OXModelTableEntry
{
    const char *name;
    OXModelCreator create;
    const OXModelKey *keys; // the class's JSON keys in processing order
    std::size_t keyCount;
};

// The explicit table of every model class, generated from the model schema together with
// the classes themselves (OXModelTable.cpp in the build folder), so that it always holds
// exactly the classes that exist.
extern const OXModelTableEntry modelTable[];
extern const std::size_t modelTableSize;

// A new default object of the named class (the name without namespace, compared exactly),
// owned by the caller; null for a name that is not in the table.
OXObject *createModel(const QString &className);

// A new object of the named class loaded from json; for a name beginning with "QString" a
// new empty QString (the text is not read). For model names the result is an OXObject*.
// Null for a name that is not in the table. The caller owns the result.
void *createModel(const QString &json, const QString &className);

// Whether createModel knows the name.
bool isModelName(const QString &className);

// Every name of the table, in table order.
QStringList modelNames();

// The JSON keys of the named class, its bases' first, in processing order, with their type
// names; empty for a name that is not in the table.
QList<OXModelKey> modelKeys(const QString &className);

} // namespace Orvex
