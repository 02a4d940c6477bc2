#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace Orvex {

// How a wrapper releases what it owns: a model through its virtual destructor, a list or a
// map as a container only (its model elements have wrappers of their own). The strings of
// a string list and the key strings of a map belong to their container and go with it.
template <typename T>
struct OXWrappedRelease
{
    static void release(T data) { delete data; }
};

template <>
struct OXWrappedRelease<QList<QString *> *>
{
    static void release(QList<QString *> *data)
    {
        if (data)
            qDeleteAll(*data);
        delete data;
    }
};

template <typename Value>
struct OXWrappedRelease<QMap<QString *, Value> *>
{
    static void release(QMap<QString *, Value> *data)
    {
        if (data)
            qDeleteAll(data->keys());
        delete data;
    }
};

// A result parsed off the GUI thread is shared with the holds its receivers take (see
// OXApiEndpoint::holdDelivery); the wrapper's share is dropped on a thread of the pool, so
// that the last one to go frees a large result away from the GUI thread.
template <>
struct OXWrappedRelease<std::shared_ptr<const void> *>
{
    static void release(std::shared_ptr<const void> *data)
    {
        QThreadPool::globalInstance()->start([data] { delete data; });
    }
};

// Owns one delivered REST result. The callbacks create one per result and per model
// element and call deleteLater at once, so a result lives until the next turn of the
// event loop: long enough for every directly connected receiver, no longer.
template <typename T>
class OXQObjectWrapper : public QObject
{
    static_assert(std::is_pointer<T>::value, "OXQObjectWrapper owns a pointer");

public:
    explicit OXQObjectWrapper(T t_data)
        : data(t_data)
    {}
    ~OXQObjectWrapper() override { OXWrappedRelease<T>::release(data); }

    T data;

private:
    Q_DISABLE_COPY(OXQObjectWrapper)
};

// Hands result to a new wrapper that the event loop deletes at its next turn.
template <typename T>
T releaseLater(T result)
{
    (new OXQObjectWrapper<T>(result))->deleteLater();
    return result;
}

} // namespace Orvex
