#include "cacheddevicesmanager.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"

#include <QSet>

namespace {

// Releases the objects of an older list that the newer one does not hold again.
template <typename Model>
void releaseReplaced(const QList<Model *> &t_older, const QList<Model *> &t_newer)
{
    if (t_older.isEmpty())
        return;
    const QSet<Model *> kept(t_newer.begin(), t_newer.end());
    for (Model *model : t_older) {
        if (!kept.contains(model))
            delete model;
    }
}

} // namespace

CachedDevicesManager *CachedDevicesManager::instance()
{
    static CachedDevicesManager cache;
    return &cache;
}

CachedDevicesManager::CachedDevicesManager()
    : QObject(nullptr)
{}

CachedDevicesManager::~CachedDevicesManager()
{
    clear();
}

bool CachedDevicesManager::hasDevices(qint64 t_orgId) const
{
    return devicesByOrg.contains(t_orgId);
}

QList<Orvex::OXDevice *> CachedDevicesManager::devices(qint64 t_orgId) const
{
    return devicesByOrg.value(t_orgId);
}

void CachedDevicesManager::putDevices(qint64 t_orgId, const QList<Orvex::OXDevice *> &t_devices)
{
    auto it = devicesByOrg.find(t_orgId);
    if (it == devicesByOrg.end()) {
        devicesByOrg.insert(t_orgId, t_devices);
        return;
    }
    const QList<Orvex::OXDevice *> older = it.value();
    it.value() = t_devices;
    releaseReplaced(older, t_devices);
}

void CachedDevicesManager::dropDevices(qint64 t_orgId)
{
    qDeleteAll(devicesByOrg.take(t_orgId));
}

bool CachedDevicesManager::hasSearch(const QString &t_text) const
{
    return searchResults.contains(t_text);
}

QList<Orvex::OXDeviceSearchMatch *> CachedDevicesManager::search(const QString &t_text)
{
    if (!searchResults.contains(t_text))
        return {};
    touchSearch(t_text);
    return searchResults.value(t_text);
}

void CachedDevicesManager::putSearch(const QString &t_text, const QList<Orvex::OXDeviceSearchMatch *> &t_matches)
{
    auto it = searchResults.find(t_text);
    if (it != searchResults.end()) {
        const QList<Orvex::OXDeviceSearchMatch *> older = it.value();
        it.value() = t_matches;
        releaseReplaced(older, t_matches);
    } else {
        searchResults.insert(t_text, t_matches);
    }
    touchSearch(t_text);
    while (searchUse.size() > maxSearchTexts)
        qDeleteAll(searchResults.take(searchUse.takeFirst()));
}

void CachedDevicesManager::dropSearch(const QString &t_text)
{
    searchUse.removeOne(t_text);
    qDeleteAll(searchResults.take(t_text));
}

void CachedDevicesManager::touchSearch(const QString &t_text)
{
    searchUse.removeOne(t_text);
    searchUse.append(t_text);
}

void CachedDevicesManager::clear()
{
    for (const QList<Orvex::OXDevice *> &list : qAsConst(devicesByOrg))
        qDeleteAll(list);
    devicesByOrg.clear();
    for (const QList<Orvex::OXDeviceSearchMatch *> &list : qAsConst(searchResults))
        qDeleteAll(list);
    searchResults.clear();
    searchUse.clear();
}
