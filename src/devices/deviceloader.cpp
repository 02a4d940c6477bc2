#include "deviceloader.h"
#include "devicefiltermodel.h"
#include "devicerows.h"
#include "showndevicelist.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "OXDeviceSearchResults.h"
#include "OXHttpRequestWorker.h"
#include "OXSystemApi.h"
#include "cacheddevicesmanager.h"

#include <QDebug>

namespace {

// The body of a failed devices or search reply, up to its first NUL byte, for the error
// classification. An answer that could not be read (a proxy's page) holds no message of
// the service, and its text does not belong in the log.
QString errorBodyOf(const Orvex::OXHttpRequestWorker *t_worker, QNetworkReply::NetworkError t_error)
{
    if (!t_worker || t_error == Orvex::OXApiEndpoint::unreadableReplyError)
        return QString();
    return QString::fromUtf8(t_worker->response.constData());
}

// The cache entries of an organization's devices and of a search text.
void keepCached(qint64 t_orgId, const QVector<CachedDevice> &t_devices)
{
    CachedDevicesManager::instance()->putDevices(t_orgId, t_devices);
}

void keepCached(const QString &t_text, const QVector<CachedDevice> &t_matches)
{
    CachedDevicesManager::instance()->putSearch(t_text, t_matches);
}

void dropCached(qint64 t_orgId)
{
    CachedDevicesManager::instance()->dropDevices(t_orgId);
}

void dropCached(const QString &t_text)
{
    CachedDevicesManager::instance()->dropSearch(t_text);
}

} // namespace

DeviceLoader::DeviceLoader(Controller t_controller, std::function<void(Orvex::OXSystemApi *)> t_connectReplies,
                           QObject *t_parent)
    : QObject(t_parent),
      controller(std::move(t_controller))
{
    shownList = new ShownDeviceList(controller.showFilter, this);
    deviceRequests = new DeviceRequests(std::move(t_connectReplies), this);
}

DeviceLoader::~DeviceLoader()
{
    // The shown pair goes before the endpoint objects.
    delete shownList;
}

void DeviceLoader::setIdle()
{
    loadState = Idle;
}

void DeviceLoader::endRequests()
{
    deviceRequests->endRequests();
    loadState = Idle;
    answerUnshown = false;
    controller.setIsLoading(false);
}

void DeviceLoader::showNoDevices()
{
    buildDeviceModels({});
}

void DeviceLoader::dropCachedLists()
{
    CachedDevicesManager::instance()->clear();
    devicesToKeep.clear();
    searchesToKeep.clear();
}

void DeviceLoader::beginRequest()
{
    // The answer taken before will not be shown now; its busy indicator would otherwise
    // stay on over whatever this request shows, as it did not when answers were shown in
    // the turn they came.
    if (answerUnshown) {
        answerUnshown = false;
        controller.setIsLoading(false);
    }
}

void DeviceLoader::startBusyDelay(LoadState t_loadState)
{
    const quint64 request = deviceRequests->latestRequest();
    controller.schedule(1000, [this, t_loadState, request] {
        // Only while the request that started this delay is still the one waited for: any
        // later request, one answered from the cache too, ends it.
        if (deviceRequests->isLatestRequest(request) && loadState == t_loadState && !controller.isLoading())
            controller.setIsLoading(true);
    });
}

template <typename Model, typename Key>
void DeviceLoader::publishAnswer(const QList<Model *> &t_models,
                                 QVector<CachedDevice> (*t_cachedFrom)(const QList<Model *> &),
                                 QVector<DeviceRowItem> (*t_rowsFrom)(const QVector<CachedDevice> &),
                                 const QObject *t_sender, const void *t_result,
                                 void (DeviceLoader::*t_build)(const QVector<DeviceRowItem> &), bool t_showsCount,
                                 QHash<Key, quint64> &t_answersToKeep, const Key &t_key)
{
    if (t_models.isEmpty()) {
        // Nothing matches now: neither the list nor the cache may keep offering the
        // earlier devices, nor an earlier answer still being built.
        t_answersToKeep.remove(t_key);
        controller.setIsLoading(false);
        if (t_showsCount)
            controller.setSearchResultCount(0);
        dropCached(t_key);
        (this->*t_build)({});
        controller.setErrorMessage(tr("No devices"));
        return;
    }
    const quint64 answer = ++acceptedAnswers;
    t_answersToKeep.insert(t_key, answer);
    answerUnshown = true;
    const int count = t_models.size();
    deviceRequests->publishAnswerAway(
        t_models, t_cachedFrom, t_rowsFrom, t_sender, t_result, [this] { return loadState == Idle; },
        [&t_answersToKeep, t_key, answer](const QVector<CachedDevice> &t_cached) {
            if (t_answersToKeep.value(t_key) != answer)
                return;
            t_answersToKeep.remove(t_key);
            keepCached(t_key, t_cached);
        },
        [this, t_build, t_showsCount, count](const QVector<DeviceRowItem> &t_rows) {
            answerUnshown = false;
            controller.setIsLoading(false);
            if (t_showsCount)
                controller.setSearchResultCount(count);
            (this->*t_build)(t_rows);
            controller.setErrorMessage(QString());
        });
}

void DeviceLoader::publishModels(void (ShownDeviceList::*t_show)(const QVector<DeviceRowItem> &, const QString &),
                                 const QVector<DeviceRowItem> &t_rows)
{
    // Rows still being built for an earlier answer are not shown after these.
    deviceRequests->listPublished();
    // A text typed while the list was loading goes on filtering the new one.
    const QString keptFilter = controller.searchesLocally() ? controller.searchString() : QString();
    (shownList->*t_show)(t_rows, keptFilter);
    if (!keptFilter.isEmpty())
        controller.setSearchResultCount(shownList->filter()->rowCount());
}

void DeviceLoader::buildDeviceModels(const QVector<DeviceRowItem> &t_rows)
{
    publishModels(&ShownDeviceList::showDevices, t_rows);
}

void DeviceLoader::buildSearchModels(const QVector<DeviceRowItem> &t_rows)
{
    publishModels(&ShownDeviceList::showSearchMatches, t_rows);
}

void DeviceLoader::requestDevicesByOrg()
{
    const int selectedOrgId = controller.selectedOrgId();
    if (loadState == LoadingDevices && requestedOrgId == selectedOrgId) {
        qDebug() << "Organization devices already requesting";
        return;
    }
    Orvex::OXSystemApi *systemApi = controller.systemApi();
    if (!systemApi) {
        qDebug() << "Devices cannot be requested before a sign-in";
        return;
    }
    qDebug() << "Start request devices with org id =" << selectedOrgId;
    beginRequest();
    loadState = LoadingDevices;
    requestedOrgId = selectedOrgId;
    // Choosing an organization ends a search; before the cached list shows, so that it
    // shows unfiltered.
    controller.setSearchString(QString());
    controller.setSearchResultCount(0);
    Orvex::OXSystemApi *api = deviceRequests->newRequestEndpoint(*systemApi);
    CachedDevicesManager *cache = CachedDevicesManager::instance();
    const int orgId = controller.selectedOrgId();
    const bool cached = cache->hasDevices(orgId);
    if (cached)
        buildDeviceModels(DeviceRowBuilder::deviceRowsFromDevices(cache->devices(orgId)));
    else
        startBusyDelay(LoadingDevices);
    const QString filter =
        orgId != 0 ? QStringLiteral("type=AGENT AND org=%1").arg(orgId) : QStringLiteral("type=AGENT");
    api->getDevicesDetailed(filter, QStringLiteral("expand=opt"), orgId, 0, 0);
    api->deleteWhenIdle();
}

void DeviceLoader::onDevicesReceived(const QObject *t_sender, const QList<Orvex::OXDevice *> *t_output, qint64 t_orgId)
{
    qDebug() << "Devices response for org id:" << t_orgId;
    if (loadState != LoadingDevices)
        return;
    if (t_orgId != controller.selectedOrgId()) {
        qDebug() << "Ignore response. Selected other organization" << controller.selectedOrgId();
        return;
    }
    if (!deviceRequests->isLatestReply(t_sender)) {
        qDebug() << "Ignore response of an earlier request for org id:" << t_orgId;
        return;
    }
    // Taken: the busy indicator goes off with the list it brings.
    loadState = Idle;
    const QList<Orvex::OXDevice *> devices = t_output ? *t_output : QList<Orvex::OXDevice *>();
    qDebug() << "Devices count =" << devices.size();
    const qint64 orgId = controller.selectedOrgId();
    publishAnswer(devices, &DeviceRowBuilder::cachedDevicesFrom, &DeviceRowBuilder::deviceRowsFromDevices, t_sender,
                  t_output, &DeviceLoader::buildDeviceModels, false, devicesToKeep, orgId);
}

void DeviceLoader::onDevicesFailed(const QObject *t_sender, const Orvex::OXHttpRequestWorker *t_worker,
                                   QNetworkReply::NetworkError t_error, const QString &t_errorText, qint64 t_orgId)
{
    if (loadState != LoadingDevices)
        return;
    qWarning() << "Error for org =" << t_orgId << ":" << t_errorText;
    if (t_orgId != requestedOrgId || !deviceRequests->isLatestReply(t_sender))
        return;
    controller.handleError(t_error, t_errorText, errorBodyOf(t_worker, t_error));
}

void DeviceLoader::search(const QString &t_query)
{
    if (controller.searchesLocally()) {
        // An end user's search filters the list already shown and never reaches the service.
        if (DeviceFilterModel *filter = shownList->filter()) {
            filter->setFilterString(t_query);
            controller.setSearchResultCount(filter->rowCount());
        } else {
            controller.setSearchResultCount(0);
        }
        return;
    }
    if (t_query.isEmpty()) {
        requestDevicesByOrg();
        return;
    }
    controller.schedule(300, [this, t_query] { searchAtService(t_query); });
}

void DeviceLoader::searchAtService(const QString &t_text)
{
    // A later change of the text has started its own pause.
    if (t_text.compare(controller.searchString(), Qt::CaseInsensitive) != 0)
        return;
    Orvex::OXSystemApi *systemApi = controller.systemApi();
    if (!systemApi) {
        qDebug() << "Devices cannot be searched before a sign-in";
        return;
    }
    CachedDevicesManager *cache = CachedDevicesManager::instance();
    const bool cached = cache->hasSearch(t_text);
    int count = 0;
    if (cached) {
        const QVector<CachedDevice> matches = cache->search(t_text);
        buildSearchModels(DeviceRowBuilder::deviceRowsFromSearchMatches(matches));
        count = matches.size();
    }
    controller.setSearchResultCount(count);
    beginRequest();
    loadState = Searching;
    requestedSearchText = t_text;
    Orvex::OXSystemApi *api = deviceRequests->newRequestEndpoint(*systemApi);
    api->searchDevices(t_text, 0, QStringLiteral("opt"));
    api->deleteWhenIdle();
    if (!cached)
        startBusyDelay(Searching);
}

void DeviceLoader::onSearchReceived(const QObject *t_sender, Orvex::OXDeviceSearchResults *t_summary)
{
    if (loadState != Searching || !deviceRequests->isLatestReply(t_sender))
        return;
    // The text has changed since the request was sent; its own pause sends it. The
    // request's text is compared, not the echo: the service normalises what it echoes.
    if (requestedSearchText.compare(controller.searchString(), Qt::CaseInsensitive) != 0)
        return;
    // Taken: the busy indicator and the count change with the list it brings.
    loadState = Idle;
    QList<Orvex::OXDeviceSearchMatch *> matches;
    if (t_summary && t_summary->devices) {
        for (Orvex::OXDeviceSearchMatch *match : qAsConst(*t_summary->devices)) {
            if (match)
                matches << match;
        }
    }
    qDebug() << "Search response for" << controller.searchString() << matches.size() << "devices";
    const QString text = controller.searchString();
    publishAnswer(matches, &DeviceRowBuilder::cachedMatchesFrom, &DeviceRowBuilder::deviceRowsFromSearchMatches,
                  t_sender, t_summary, &DeviceLoader::buildSearchModels, true, searchesToKeep, text);
}

void DeviceLoader::onSearchFailed(const QObject *t_sender, const Orvex::OXHttpRequestWorker *t_worker,
                                  QNetworkReply::NetworkError t_error, const QString &t_errorText)
{
    if (loadState != Searching || !deviceRequests->isLatestReply(t_sender))
        return;
    qWarning() << "Search devices response error:" << t_errorText;
    controller.handleError(t_error, t_errorText, errorBodyOf(t_worker, t_error));
}
