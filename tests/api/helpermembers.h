#pragma once

// The members that the JSON value helpers read into and write from, shared by their unit
// test and their fuzz target so that both address a type name the same way.

#include "OXHelpers.h"
#include "OXObject.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One member of every C++ type that a type name can address, owned as a model owns its
// members: the string starts empty, the other pointer members null, the containers empty.
struct HelperMembers
{
    bool b = false;
    qint32 i32 = 0;
    qint64 i64 = 0;
    float f = 0;
    double d = 0;
    QString *str = new QString;
    QDateTime *dateTimeValue = nullptr;
    QDate *dateValue = nullptr;
    QByteArray *bytesValue = nullptr;
    Orvex::OXObject *modelValue = nullptr;

    QList<bool> *boolList = new QList<bool>;
    QList<qint32> *int32List = new QList<qint32>;
    QList<qint64> *int64List = new QList<qint64>;
    QList<float> *floatList = new QList<float>;
    QList<double> *doubleList = new QList<double>;
    QList<QString *> *stringList = new QList<QString *>;
    QList<QDate *> *dateList = new QList<QDate *>;
    QList<QDateTime *> *dateTimeList = new QList<QDateTime *>;
    QList<QByteArray *> *bytesList = new QList<QByteArray *>;
    QList<Orvex::OXObject *> *modelList = new QList<Orvex::OXObject *>;

    QMap<QString, bool> *boolMap = new QMap<QString, bool>;
    QMap<QString, qint32> *int32Map = new QMap<QString, qint32>;
    QMap<QString, qint64> *int64Map = new QMap<QString, qint64>;
    QMap<QString, float> *floatMap = new QMap<QString, float>;
    QMap<QString, double> *doubleMap = new QMap<QString, double>;
    QMap<QString, QString *> *stringMap = new QMap<QString, QString *>;
    QMap<QString, QDate *> *dateMap = new QMap<QString, QDate *>;
    QMap<QString, QDateTime *> *dateTimeMap = new QMap<QString, QDateTime *>;
    QMap<QString, QByteArray *> *bytesMap = new QMap<QString, QByteArray *>;
    QMap<QString, Orvex::OXObject *> *modelMap = new QMap<QString, Orvex::OXObject *>;

    Orvex::OXStringListMap *stringListMap = new Orvex::OXStringListMap;

    HelperMembers() = default;
    Q_DISABLE_COPY(HelperMembers)

    ~HelperMembers()
    {
        delete str;
        delete dateTimeValue;
        delete dateValue;
        delete bytesValue;
        delete modelValue;
        delete boolList;
        delete int32List;
        delete int64List;
        delete floatList;
        delete doubleList;
        deleteAll(stringList);
        deleteAll(dateList);
        deleteAll(dateTimeList);
        deleteAll(bytesList);
        deleteAll(modelList);
        delete boolMap;
        delete int32Map;
        delete int64Map;
        delete floatMap;
        delete doubleMap;
        deleteAll(stringMap);
        deleteAll(dateMap);
        deleteAll(dateTimeMap);
        deleteAll(bytesMap);
        deleteAll(modelMap);
        Orvex::deleteStringListMap(stringListMap);
    }

    // The member a type name addresses, as assignJsonValue takes it. As the helpers read
    // the names: one beginning with "OX" is a model, with "QList" a list and with "QMap" a
    // map of the element type. Any other name is tried on the 32-bit integer, which such a
    // name must leave alone.
    void *address(const QString &type, const QString &element)
    {
        if (type == QLatin1String("bool"))
            return &b;
        if (type == QLatin1String("qint64"))
            return &i64;
        if (type == QLatin1String("float"))
            return &f;
        if (type == QLatin1String("double"))
            return &d;
        if (type == QLatin1String("QString"))
            return &str;
        if (type == QLatin1String("QDateTime"))
            return &dateTimeValue;
        if (type == QLatin1String("QDate"))
            return &dateValue;
        if (type == QLatin1String("QByteArray"))
            return &bytesValue;
        if (type.startsWith(QLatin1String("OX")))
            return &modelValue;
        if (type.startsWith(QLatin1String("QList")))
            return listAddress(element);
        if (type.startsWith(QLatin1String("QMap")))
            return mapAddress(element);
        return &i32;
    }

    // The list member for an element type name; names the helpers hold in no list get the
    // model list, which they then leave alone.
    void *listAddress(const QString &element)
    {
        void *const addresses[] = {&boolList,   &int32List, &int64List,    &floatList, &doubleList,
                                   &stringList, &dateList,  &dateTimeList, &bytesList};
        const int index = containerElements().indexOf(element);
        return index >= 0 ? addresses[index] : static_cast<void *>(&modelList);
    }

    // The map member for an element type name, likewise.
    void *mapAddress(const QString &element)
    {
        void *const addresses[] = {&boolMap,   &int32Map, &int64Map,    &floatMap, &doubleMap,
                                   &stringMap, &dateMap,  &dateTimeMap, &bytesMap};
        const int index = containerElements().indexOf(element);
        return index >= 0 ? addresses[index] : static_cast<void *>(&modelMap);
    }

private:
    // The element types with a container of their own, in the order of the addresses above.
    static const QStringList &containerElements()
    {
        static const QStringList names = {"bool",    "qint32", "qint64",    "float",     "double",
                                          "QString", "QDate",  "QDateTime", "QByteArray"};
        return names;
    }

    template <typename T>
    static void deleteAll(T *container)
    {
        qDeleteAll(*container);
        delete container;
    }
};
