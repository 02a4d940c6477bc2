#pragma once

#include "devicerequests.h"
#include "devicerowitem.h"

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

namespace Orvex {
class OXDevice;
class OXDeviceSearchResults;
class OXHttpRequestWorker;
class OXSystemApi;
} // namespace Orvex

class DeviceFilterModel;
class ShownDeviceList;

// The loading of an organization's devices and the search of the devices, from the cache
// while the service is asked, up to the shown list. One request at a time counts: the list
// of an organization or the matches of a text. The controller owns it, forwards its devices
// and search slots to it and lends it the part of its state it works on.
class DeviceLoader : public QObject
{
    Q_OBJECT

public:
    // What the loader reads of the controller and writes through the controller's setters.
    struct Controller
    {
        std::function<Orvex::OXSystemApi *()> systemApi;
        std::function<int()> selectedOrgId;
        std::function<QString()> searchString;
        std::function<void(const QString &)> setSearchString;
        std::function<void(int)> setSearchResultCount;
        std::function<bool()> isLoading;
        std::function<void(bool)> setIsLoading;
        std::function<void(const QString &)> setErrorMessage;
        // The text typed filters the shown list instead of asking the service.
        std::function<bool()> searchesLocally;
        // A failed devices or search reply, with the body of its answer. Called while the
        // controller's reply slot runs, so that the controller's sender is the endpoint.
        std::function<void(QNetworkReply::NetworkError, const QString &, const QString &)> handleError;
        std::function<void(int, std::function<void()>)> schedule;
        // A new list is shown through this filter.
        std::function<void(DeviceFilterModel *)> showFilter;
    };

    // t_connectReplies connects the devices and search replies of every endpoint object
    // made for a request.
    DeviceLoader(Controller t_controller, std::function<void(Orvex::OXSystemApi *)> t_connectReplies,
                 QObject *t_parent = nullptr);
    ~DeviceLoader() override;

    // Loads the devices of the selected organization, shown from the cache meanwhile.
    void requestDevicesByOrg();
    // The search string has changed to t_query.
    void search(const QString &t_query);
    // The replies, delivered by t_sender.
    void onDevicesReceived(const QObject *t_sender, const QList<Orvex::OXDevice *> *t_output, qint64 t_orgId);
    void onDevicesFailed(const QObject *t_sender, const Orvex::OXHttpRequestWorker *t_worker,
                         QNetworkReply::NetworkError t_error, const QString &t_errorText, qint64 t_orgId);
    void onSearchReceived(const QObject *t_sender, Orvex::OXDeviceSearchResults *t_summary);
    void onSearchFailed(const QObject *t_sender, const Orvex::OXHttpRequestWorker *t_worker,
                        QNetworkReply::NetworkError t_error, const QString &t_errorText);
    // The request waited for has ended otherwise (failed, or its session has).
    void setIdle();
    // Nothing sent so far counts any more: the request state, the busy indicator and every
    // outstanding reply end.
    void endRequests();
    // Shows an empty device list.
    void showNoDevices();
    // Empties the device cache; no answer taken before may fill it again.
    void dropCachedLists();

private:
    // The request waited for, if any.
    enum LoadState { Idle = 0, LoadingDevices = 1, Searching = 2 };

    void buildDeviceModels(const QVector<DeviceRowItem> &t_rows);
    void buildSearchModels(const QVector<DeviceRowItem> &t_rows);
    // Shows the rows through t_show, keeping a text typed while the list was loading.
    void publishModels(void (ShownDeviceList::*t_show)(const QVector<DeviceRowItem> &, const QString &),
                       const QVector<DeviceRowItem> &t_rows);
    // The models of an accepted answer (t_result, delivered by t_sender) become the cached
    // form and the rows on a thread of the pool. In one queued step the cached form
    // replaces the cache entry of t_key, unless a later answer for the key has been taken
    // or the cache emptied meanwhile; and, unless another list has been published or
    // another request sent meanwhile, the busy indicator goes off, the count of matches
    // shows (t_showsCount), the rows are shown through t_build and the error text is
    // emptied. An empty answer does all that at once, with an empty list, and drops the
    // key's entry.
    template <typename Model, typename Key>
    void publishAnswer(const QList<Model *> &t_models, QVector<CachedDevice> (*t_cachedFrom)(const QList<Model *> &),
                       QVector<DeviceRowItem> (*t_rowsFrom)(const QVector<CachedDevice> &), const QObject *t_sender,
                       const void *t_result, void (DeviceLoader::*t_build)(const QVector<DeviceRowItem> &),
                       bool t_showsCount, QHash<Key, quint64> &t_answersToKeep, const Key &t_key);
    // A request is about to be sent.
    void beginRequest();
    // The debounced search of a technician for the text typed.
    void searchAtService(const QString &t_text);
    // The busy indicator of the request just sent comes on after a second without reply.
    void startBusyDelay(LoadState t_loadState);

    Controller controller;
    // The shown pair of list models.
    ShownDeviceList *shownList = nullptr;
    // The numbered devices and search requests and the rows built off the GUI thread.
    DeviceRequests *deviceRequests = nullptr;
    LoadState loadState = Idle;
    qint64 requestedOrgId = 0;
    // The text of the latest search request, as it was sent.
    QString requestedSearchText;
    // The accepted answers whose lists are still being built, by number, under the cache
    // key each is to replace; a later answer for the key, or an emptied cache, takes the
    // key's place away.
    QHash<qint64, quint64> devicesToKeep;
    QHash<QString, quint64> searchesToKeep;
    quint64 acceptedAnswers = 0;
    // The latest accepted answer has not been shown yet; the busy indicator is still
    // its request's.
    bool answerUnshown = false;
};
