// Loads any input into every class the model factory knows: load, load again over it, copy
// through its JSON text, and check that a second copy writes what the first does (the
// first copy may differ from the original: a map entry loaded from null is written as no
// key, and the integers and booleans that loading reads are never written). Every object
// is deleted through its virtual destructor, so LeakSanitizer sees what a load leaks.
//
// The input is parsed once, as loadJson parses it (up to the first NUL), with leak
// detection off for that call alone: Qt 5.15.8's parser leaks the value that a duplicate
// key replaces when it is an array or an object ({"a":[1],"a":2}), inside frames that have
// no symbols and no frame pointers, so no suppression can name them. The copies go
// through loadJson itself, on the text the models write, which never repeats a key.

#include "OXModelFactory.h"
#include "OXObject.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<Orvex::OXObject> copyThroughText(const QString &className, const Orvex::OXObject &model)
{
    std::unique_ptr<Orvex::OXObject> copy(Orvex::createModel(className));
    if (copy->loadJson(model.toJsonText()) != copy.get())
        std::abort();
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    static const QStringList names = Orvex::modelNames();
    const QByteArray text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)).toUtf8();
    QJsonObject object;
    {
        __lsan::ScopedDisabler qtParserLeak;
        object = QJsonDocument::fromJson(QByteArray(text.constData())).object();
    }
    for (const QString &name : names) {
        std::unique_ptr<Orvex::OXObject> model(Orvex::createModel(name));
        model->loadJsonObject(object);
        model->loadJsonObject(object);
        model->hasAnyValue();
        const std::unique_ptr<Orvex::OXObject> copy = copyThroughText(name, *model);
        const std::unique_ptr<Orvex::OXObject> again = copyThroughText(name, *copy);
        if (again->toJsonText() != copy->toJsonText()) {
            std::fprintf(stderr, "%s: the copy of a copy writes other JSON\n%s\n---\n%s\n", qPrintable(name),
                         qPrintable(copy->toJsonText()), qPrintable(again->toJsonText()));
            std::abort();
        }
        if (copy->hasAnyValue() != again->hasAnyValue())
            std::abort();
    }
    return 0;
}
