// oxmodelgen: writes the REST model classes and the model factory's table from the model
// schema (src/api/schema/*.schema). Every model class follows one pattern; the schema
// declares each class once (its members in processing order, with JSON key and type, and
// its few departures as flags) and this tool writes OXName.h / OXName.cpp for each class
// and OXModelTable.cpp for the factory. The language is described in schemareader.h.
//
// Usage: oxmodelgen <output folder> <schema file>...

#include "schemareader.h"
#include "schemawriter.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: oxmodelgen <output folder> <schema file>...\n");
        return 2;
    }
    OXModelGen::Schema schema;
    const bool read =
        OXModelGen::readSchema(args.mid(2), schema, [](const QString &file, int line, const QString &message) {
            std::fprintf(stderr, "%s:%d: error: %s\n", qPrintable(file), line, qPrintable(message));
        });
    if (!read)
        return 1;
    return OXModelGen::writeSchema(schema, args.at(1)) ? 0 : 1;
}
