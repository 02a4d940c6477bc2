#pragma once

#include "OXHttpRequestInput.h"
#include "OXHttpRequestWorker.h"
#include "OXModelFactory.h"
#include "OXObject.h"
#include "OXQObjectWrapper.h"
#include "crashhandler.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtConcurrentRun>

#include <memory>
#include <utility>

namespace Orvex {

// What the endpoint classes share: where requests go, the headers every request carries,
// the sending of one request per worker and the common body of every reply callback.
// It has no meta object of its own; each endpoint class adds its signals.
//
// Workers are children of the endpoint that sent them: deleting an endpoint also ends its
// requests still in flight, so no worker outlives it or calls back into it. To replace an
// endpoint without losing the answers it still waits for, call deleteWhenIdle instead.
class OXApiEndpoint : public QObject
{
public:
    QString host;
    QString basePath;
    QMap<QString, QString> defaultHeaders;

    OXApiEndpoint(const QString &t_host, const QString &t_basePath);

    // Deletes this object (deleteLater) once every request it has sent has been delivered;
    // at once when none is in flight.
    void deleteWhenIdle();
    int requestsInFlight() const { return m_inFlight.size(); }

    // While the signals of a reply parsed off the GUI thread run: a hold on t_result, the
    // result they carry. It keeps the result beyond the next turn of the event loop,
    // unchanged, for as long as the hold lives, on any thread, so that a receiver can read
    // it there rather than copy it on the GUI thread; the result is read-only from then on.
    // Empty for any other result and at any other time: a reply delivered meanwhile in a
    // receiver's nested event loop offers the hold of its own result, or none.
    std::shared_ptr<const void> holdDelivery(const void *t_result) const
    {
        return t_result && t_result == m_delivering.result ? m_delivering.hold : nullptr;
    }

    // The error of an answer that arrived whole but cannot be read as the shape its
    // operation expects (a proxy's HTML page where a list belongs). Its text says so; the
    // body, no message of the service, is better left out of error texts and logs.
    static constexpr QNetworkReply::NetworkError unreadableReplyError = QNetworkReply::ProtocolFailure;

    // The reply of one worker as the callbacks read it.
    struct Reply
    {
        QNetworkReply::NetworkError error_type = QNetworkReply::NoError;
        QString error_str;
        QByteArray body; // the response up to its first NUL byte

        // A worker's response up to its first NUL byte.
        static QByteArray bodyOf(const QByteArray &t_response);

        // The body read as UTF-8 text.
        QString text() const { return QString::fromUtf8(body); }
        // The body parsed as JSON, as its text would parse; invalid JSON gives an empty
        // document.
        QJsonDocument document() const;
    };

    // host + basePath + path, joined as they are.
    QString url(const QString &path) const;
    // Replaces every "{name}" in url by value, unencoded.
    static void setPathParameter(QString &url, const QString &name, const QString &value);
    // Appends "?" or "&", then name=value, both percent-encoded from UTF-8.
    static void addQueryParameter(QString &url, const QString &name, const QString &value);
    // Appends "?" or "&", then text exactly as given.
    static void addRawQuery(QString &url, const QString &text);

protected:
    OXHttpRequestWorker *newWorker();
    void copyDefaultHeaders(OXHttpRequestInput &input) const;

    template <typename Api>
    void send(Api *api, OXHttpRequestWorker *worker, OXHttpRequestInput &input,
              void (Api::*callback)(OXHttpRequestWorker *))
    {
        m_inFlight.insert(worker);
        QObject::connect(worker, &OXHttpRequestWorker::on_execution_finished, api, callback);
        worker->execute(&input);
    }

    // A GET with the default headers and no worker property.
    template <typename Api>
    void sendGet(Api *api, const QString &url, void (Api::*callback)(OXHttpRequestWorker *))
    {
        OXHttpRequestWorker *worker = newWorker();
        OXHttpRequestInput input(url, QStringLiteral("GET"));
        copyDefaultHeaders(input);
        send(api, worker, input, callback);
    }

    // Whole callbacks of the common shapes: a list of models, or one model made by the
    // factory.
    template <typename Model, typename Api, typename... Triple>
    void deliverList(Api *api, OXHttpRequestWorker *worker, Triple... triple)
    {
        Reply reply = takeReply(worker);
        deliver(api, worker, reply, modelList<Model>(reply), triple...);
    }

    template <typename Model, typename Api, typename... Triple>
    void deliverModel(Api *api, OXHttpRequestWorker *worker, const char *className, Triple... triple)
    {
        Reply reply = takeReply(worker);
        deliver(api, worker, reply, model<Model>(reply, className), triple...);
    }

    // First step of every callback: copies what the worker holds.
    Reply takeReply(OXHttpRequestWorker *worker);

    // Models parsed off the GUI thread. They are shared: by the task that made them, then
    // by the delivery until the next turn of the event loop and by the holds receivers
    // take, so that the answer to an endpoint that has gone meanwhile goes with its task and
    // the models are freed where the last share goes, not on the GUI thread.
    template <typename Model>
    struct ParsedModels
    {
        // The list the signals carry, and what is in it.
        QList<Model *> models;
        // The body had the shape the operation expects.
        bool readable = false;

        ParsedModels() = default;
        ParsedModels(const ParsedModels &) = delete;
        ParsedModels &operator=(const ParsedModels &) = delete;
        ~ParsedModels() { qDeleteAll(models); }

        Model *first() { return models.isEmpty() ? nullptr : models.first(); }
    };

    // A JSON array of models, as modelList reads it; readable when the body is an array.
    template <typename Model>
    static void parseList(const Reply &reply, ParsedModels<Model> &parsed)
    {
        const QJsonDocument document = reply.document();
        parsed.readable = document.isArray();
        const QJsonArray array = document.array();
        parsed.models.reserve(array.size());
        for (const QJsonValue &element : array) {
            auto *model = new Model;
            model->loadJsonObject(element.toObject());
            parsed.models.append(model);
        }
    }

    // One model from the body's top-level object, as the factory loads it from the text;
    // readable when the body is an object.
    template <typename Model>
    static void parseObject(const Reply &reply, ParsedModels<Model> &parsed)
    {
        const QJsonDocument document = reply.document();
        parsed.readable = document.isObject();
        auto *model = new Model;
        model->loadJsonObject(document.object());
        parsed.models.append(model);
    }

    // For replies that grow with the number of devices: the body is parsed on a thread of
    // the pool, so that the GUI thread goes on while a large list is read. parse runs
    // there with the reply; deliver runs back on this object's thread, in one queued step,
    // with the reply and what parse made of it, which holdDelivery offers meanwhile and
    // which is released after the next turn of the event loop (see ParsedModels). The
    // worker counts as in flight until then, and an endpoint deleted meanwhile delivers
    // nothing.
    template <typename Parsed, typename Deliver>
    void parseAway(OXHttpRequestWorker *worker, void (*parse)(const Reply &, Parsed &), Deliver deliver)
    {
        Reply reply;
        reply.error_type = worker->error_type;
        reply.error_str = worker->error_str;
        const QByteArray response = worker->response;
        auto *watcher = new QFutureWatcher<std::shared_ptr<Parsed>>(this);
        QObject::connect(watcher, &QFutureWatcherBase::finished, this,
                         [this, watcher, worker, reply, deliver]() mutable {
                             const std::shared_ptr<Parsed> parsed = watcher->result();
                             watcher->deleteLater();
                             m_inFlight.remove(worker);
                             releaseLater(new std::shared_ptr<const void>(parsed));
                             // The delivery deliver starts takes the hold along (emitTriple).
                             m_parsedForDelivery = parsed;
                             const QPointer<QObject> alive(this);
                             deliver(reply, *parsed);
                             if (alive)
                                 m_parsedForDelivery.reset();
                         });
        watcher->setFuture(QtConcurrent::run([reply, response, parse] {
            CrashHandler::prepareThread();
            Reply withBody = reply;
            withBody.body = Reply::bodyOf(response);
            auto parsed = std::make_shared<Parsed>();
            parse(withBody, *parsed);
            return parsed;
        }));
    }

    // An answer that arrived whole but not in the shape expected becomes a failure with
    // unreadableReplyError; the log names its status and content type, never its body.
    static void failUnlessReadable(Reply &reply, bool t_readable, const OXHttpRequestWorker *worker,
                                   const char *t_operation);

    // Results built from a reply whatever its error value, each released at the next turn
    // of the event loop together with its model elements.
    static QList<QString *> *stringList(const Reply &reply);

    template <typename Model>
    static QList<Model *> *modelList(const Reply &reply)
    {
        auto *list = releaseLater(new QList<Model *>);
        const QJsonArray array = reply.document().array();
        for (const QJsonValue &element : array) {
            auto *model = releaseLater(new Model);
            model->loadJsonObject(element.toObject());
            list->append(model);
        }
        return list;
    }

    // One model of the named class loaded from the reply text; null for a class the
    // factory does not know.
    template <typename Model>
    static Model *model(const Reply &reply, const char *className)
    {
        auto *object = static_cast<OXObject *>(createModel(reply.text(), QLatin1String(className)));
        return object ? releaseLater(static_cast<Model *>(object)) : nullptr;
    }

    template <typename Model>
    static QMap<QString *, Model *> *modelMap(const Reply &reply)
    {
        auto *map = releaseLater(new QMap<QString *, Model *>);
        const QJsonObject object = reply.document().object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto *model = releaseLater(new Model);
            model->loadJsonObject(it.value().toObject());
            map->insert(new QString(it.key()), model);
        }
        return map;
    }

    // Last step of every callback: the worker goes at the next turn of the event loop;
    // then the success signal, or the error signal followed by the full error signal.
    template <typename Api, typename Result>
    void deliver(Api *api, OXHttpRequestWorker *worker, Reply &reply, Result result, void (Api::*success)(Result),
                 void (Api::*error)(Result, QNetworkReply::NetworkError, QString &),
                 void (Api::*full)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &))
    {
        emitTriple(
            worker, reply, result, [&] { (api->*success)(result); },
            [&] { (api->*error)(result, reply.error_type, reply.error_str); },
            [&] { (api->*full)(worker, reply.error_type, reply.error_str); });
    }

    template <typename Api>
    void deliver(Api *api, OXHttpRequestWorker *worker, Reply &reply, void (Api::*success)(),
                 void (Api::*error)(QNetworkReply::NetworkError, QString &),
                 void (Api::*full)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &))
    {
        emitTriple(
            worker, reply, nullptr, [&] { (api->*success)(); },
            [&] { (api->*error)(reply.error_type, reply.error_str); },
            [&] { (api->*full)(worker, reply.error_type, reply.error_str); });
    }

    // The organization id comes back on all three signals.
    template <typename Api, typename Result>
    void deliver(Api *api, OXHttpRequestWorker *worker, Reply &reply, Result result,
                 void (Api::*success)(Result, qlonglong),
                 void (Api::*error)(Result, QNetworkReply::NetworkError, QString &, qlonglong),
                 void (Api::*full)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &, qlonglong),
                 qlonglong id)
    {
        emitTriple(
            worker, reply, result, [&] { (api->*success)(result, id); },
            [&] { (api->*error)(result, reply.error_type, reply.error_str, id); },
            [&] { (api->*full)(worker, reply.error_type, reply.error_str, id); });
    }

    // The node id comes back on the success and the full error signal only.
    template <typename Api, typename Result>
    void deliver(Api *api, OXHttpRequestWorker *worker, Reply &reply, Result result, void (Api::*success)(Result, int),
                 void (Api::*error)(Result, QNetworkReply::NetworkError, QString &),
                 void (Api::*full)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &, int), int id)
    {
        emitTriple(
            worker, reply, result, [&] { (api->*success)(result, id); },
            [&] { (api->*error)(result, reply.error_type, reply.error_str); },
            [&] { (api->*full)(worker, reply.error_type, reply.error_str, id); });
    }

private:
    // What holdDelivery offers while a delivery's signals run.
    struct Delivery
    {
        std::shared_ptr<const void> hold;
        const void *result = nullptr;
    };

    template <typename Success, typename Error, typename Full>
    void emitTriple(OXHttpRequestWorker *worker, const Reply &reply, const void *result, Success success, Error error,
                    Full full)
    {
        worker->deleteLater();
        // A receiver may delete this endpoint while it is told; then nothing more is said.
        const QPointer<QObject> alive(this);
        // Every delivery names its own result and hold (none unless parsed off the GUI
        // thread), also one nested in a receiver's event loop; the outer one's comes back
        // after it.
        Delivery outer = std::exchange(m_delivering, Delivery{std::exchange(m_parsedForDelivery, nullptr), result});
        if (reply.error_type == QNetworkReply::NoError) {
            success();
        } else {
            error();
            if (alive)
                full();
        }
        if (alive) {
            m_delivering = std::move(outer);
            deleteIfIdle();
        }
    }

    void deleteIfIdle();

    QSet<OXHttpRequestWorker *> m_inFlight;
    bool m_deleteWhenIdle = false;
    Delivery m_delivering;
    // The models parseAway hands to the delivery it is about to start.
    std::shared_ptr<const void> m_parsedForDelivery;
};

} // namespace Orvex
