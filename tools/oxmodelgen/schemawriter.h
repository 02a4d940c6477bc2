#pragma once

// Writes the C++ of a checked schema: OXName.h / OXName.cpp for every class and
// OXModelTable.cpp, the model factory's table with each class's key table.

#include "schema.h"

namespace OXModelGen {

// The texts of one class's files and of the table.
QString modelHeader(const Schema &schema, const Model &model);
QString modelSource(const Schema &schema, const Model &model);
QString factoryTable(const Schema &schema);

// Writes every file into outputDir; a file whose text has not changed is left alone so that
// a schema edit rebuilds only what it touches. False when a file cannot be written.
bool writeSchema(const Schema &schema, const QString &outputDir);

} // namespace OXModelGen
