#pragma once

#include "cacheddevice.h"
#include "crashhandler.h"
#include "devicerowitem.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QVector>
#include <QtConcurrentRun>

#include <functional>
#include <memory>

namespace Orvex {
class OXSystemApi;
} // namespace Orvex

// The identity of the controller's devices and search requests, and the building of an
// answer's rows off the GUI thread.
//
// Every devices or search request takes the next number when it is sent and goes out on an
// endpoint object of its own that carries the number, so that its answer or failure names
// the request it belongs to. Only the latest request counts: an answer or failure of any
// earlier one, however late, changes nothing. A step that hands a reply on later (to
// another thread, say) carries the number along and asks isLatestRequest again before it
// shows anything.
class DeviceRequests : public QObject
{
    Q_OBJECT

public:
    // What an accepted answer becomes off the GUI thread: the form the cache keeps and the
    // rows shown.
    struct BuiltList
    {
        QVector<CachedDevice> cached;
        QVector<DeviceRowItem> rows;
    };

    // t_connectReplies connects the devices and search replies of every endpoint object
    // made here.
    explicit DeviceRequests(std::function<void(Orvex::OXSystemApi *)> t_connectReplies, QObject *t_parent = nullptr);

    // The endpoint object of a new request, made like t_current (host, base path, headers);
    // it goes once it has delivered.
    Orvex::OXSystemApi *newRequestEndpoint(const Orvex::OXSystemApi &t_current);
    // The number of the request whose reply the sender delivers; a direct call (no
    // sender) answers the latest request.
    quint64 requestOf(const QObject *t_sender) const;
    bool isLatestRequest(quint64 t_request) const;
    // The reply the sender delivers answers the latest request.
    bool isLatestReply(const QObject *t_sender) const;
    // Number of the latest request; 0 before the first one.
    quint64 latestRequest() const;
    // Nothing sent so far counts any more.
    void endRequests();
    // A list has been shown: rows still being built for an earlier answer are not shown
    // after it.
    void listPublished();

    // The models of an accepted answer, delivered by t_sender as t_result, become the
    // cached form and the rows on a thread of the pool. In one queued step the cached form
    // is handed to t_keep, whatever came meanwhile, and the rows are published
    // (t_publish) while t_isIdle holds, unless another list has been published or another
    // request sent meanwhile.
    template <typename Model>
    void publishAnswerAway(const QList<Model *> &t_models,
                           QVector<CachedDevice> (*t_cachedFrom)(const QList<Model *> &),
                           QVector<DeviceRowItem> (*t_rowsFrom)(const QVector<CachedDevice> &), const QObject *t_sender,
                           const void *t_result, std::function<bool()> t_isIdle,
                           std::function<void(const QVector<CachedDevice> &)> t_keep,
                           std::function<void(const QVector<DeviceRowItem> &)> t_publish);

private:
    // In a reply slot: the endpoint's hold on t_result, the result being delivered; empty
    // when the result comes otherwise.
    static std::shared_ptr<const void> heldDelivery(const QObject *t_sender, const void *t_result);

    std::function<void(Orvex::OXSystemApi *)> connectReplies;
    // Tells the rows built off the GUI thread for the latest answer from those of earlier
    // ones; every published list moves it on.
    int rowsTicket = 0;
    quint64 latest = 0;
};

template <typename Model>
void DeviceRequests::publishAnswerAway(const QList<Model *> &t_models,
                                       QVector<CachedDevice> (*t_cachedFrom)(const QList<Model *> &),
                                       QVector<DeviceRowItem> (*t_rowsFrom)(const QVector<CachedDevice> &),
                                       const QObject *t_sender, const void *t_result, std::function<bool()> t_isIdle,
                                       std::function<void(const QVector<CachedDevice> &)> t_keep,
                                       std::function<void(const QVector<DeviceRowItem> &)> t_publish)
{
    // The models are read off the GUI thread as the endpoint holds them; models handed
    // over without a hold go at the next turn of the event loop and are copied here.
    const std::shared_ptr<const void> hold = heldDelivery(t_sender, t_result);
    const QVector<CachedDevice> copied = hold ? QVector<CachedDevice>() : t_cachedFrom(t_models);
    std::function<BuiltList()> build = [hold, t_models, copied, t_cachedFrom, t_rowsFrom] {
        CrashHandler::prepareThread();
        BuiltList built;
        built.cached = hold ? t_cachedFrom(t_models) : copied;
        built.rows = t_rowsFrom(built.cached);
        return built;
    };
    const int ticket = ++rowsTicket;
    // The request these models answer: a later request's answer or failure, which may
    // arrive while the rows are built, has the last word.
    const quint64 request = requestOf(t_sender);
    auto *watcher = new QFutureWatcher<BuiltList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, ticket, request, t_isIdle, t_keep, t_publish] {
                watcher->deleteLater();
                const BuiltList built = watcher->result();
                // The answer was accepted: what it brought is kept even when it is no longer
                // shown.
                t_keep(built.cached);
                // A list published since, or a request sent since, has the last word.
                if (ticket != rowsTicket || !t_isIdle() || !isLatestRequest(request))
                    return;
                t_publish(built.rows);
            });
    watcher->setFuture(QtConcurrent::run(std::move(build)));
}
