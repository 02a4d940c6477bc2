#pragma once

// Reads the model schema files (src/api/schema/*.schema) into one Schema and checks it.
//
// The language, one declaration per line; "#" starts a comment:
//
//   model OXName [: OXBase]        a class in namespace Orvex; the base defaults to OXObject
//       @json-constructor          also a constructor from JSON text
//       @no-factory                not created by name
//       @hand-written op...        these of toJsonObject, loadJsonObject, toJsonText and
//                                  hasAnyValue are written by hand in OXName_json.cpp
//       @capture LIST into MEMBER  every top-level key outside the class's keys (with its
//                                  bases') goes into the map MEMBER; LIST is the static
//                                  list of those keys
//       @include file.h            an extra include of the header
//       @declare DECLARATION       an extra member of the class, defined by hand
//       @use SETNAME               the members of the field set SETNAME, here, in its order
//       key Type [flags]           one member per JSON property, in processing order
//
//   fieldset SETNAME               members that several classes hold as their own, spliced
//       key Type [flags]           in by "@use" (the classes keep OXObject as their base)
//
// A field set may be declared in any file, before or after the classes that use it. After
// splicing no class may hold a key twice.
//
// Types: bool qint32 qint64 float double QString QDateTime QDate QByteArray, a model class
// (OXName), QList<Element> and QMap<Element> with Element one of those or OXObject (free-form
// JSON kept in raw holders), and QMap<QList<QString>>: a map of text lists that loading
// merges by key (an entry is replaced, keys the JSON lacks stay; a value that is not an
// array gives an empty list).
//
// Flags: always (a scalar is written whatever its flag; a nested model whenever it is not
// null), unread (the key is not read), declared-last (declared after every other member but
// read and written in its place), getter=NAME (an accessor of another name),
// default="TEXT" (the initial text of a string).

#include "schema.h"

#include <functional>

namespace OXModelGen {

// Called with the file, the line and the message of every fault found.
using ErrorSink = std::function<void(const QString &file, int line, const QString &message)>;

// Reads every file in the order given; false when a file cannot be read or holds a fault
// (all faults are reported, not only the first).
bool readSchema(const QStringList &files, Schema &schema, const ErrorSink &error);

} // namespace OXModelGen
