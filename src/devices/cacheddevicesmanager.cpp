/*
 * Stores organization lists and search results in two maps. A list of search texts, ordered by
 * use, decides which result is evicted. Lists go in and come out as values.
 */
#include "cacheddevicesmanager.h"

CachedDevicesManager *CachedDevicesManager::instance()
{
    static CachedDevicesManager cache;
    return &cache;
}

CachedDevicesManager::CachedDevicesManager()
    : QObject(nullptr)
{}

CachedDevicesManager::~CachedDevicesManager() = default;

bool CachedDevicesManager::hasDevices(qint64 t_orgId) const
{
    return devicesByOrg.contains(t_orgId);
}

QVector<CachedDevice> CachedDevicesManager::devices(qint64 t_orgId) const
{
    return devicesByOrg.value(t_orgId);
}

void CachedDevicesManager::putDevices(qint64 t_orgId, const QVector<CachedDevice> &t_devices)
{
    devicesByOrg.insert(t_orgId, t_devices);
}

void CachedDevicesManager::dropDevices(qint64 t_orgId)
{
    devicesByOrg.remove(t_orgId);
}

bool CachedDevicesManager::hasSearch(const QString &t_text) const
{
    return searchResults.contains(t_text);
}

QVector<CachedDevice> CachedDevicesManager::search(const QString &t_text)
{
    // An unknown text gives an empty list without touching the use order.
    if (!searchResults.contains(t_text))
        return {};
    touchSearch(t_text);
    return searchResults.value(t_text);
}

void CachedDevicesManager::putSearch(const QString &t_text, const QVector<CachedDevice> &t_matches)
{
    searchResults.insert(t_text, t_matches);
    touchSearch(t_text);
    // Example: with 32 texts stored, putting a 33rd removes the one used least recently; putting a
    // stored text again only moves it to the end.
    while (searchUse.size() > maxSearchTexts)
        searchResults.remove(searchUse.takeFirst());
}

void CachedDevicesManager::dropSearch(const QString &t_text)
{
    searchUse.removeOne(t_text);
    searchResults.remove(t_text);
}

void CachedDevicesManager::touchSearch(const QString &t_text)
{
    searchUse.removeOne(t_text);
    searchUse.append(t_text);
}

void CachedDevicesManager::clear()
{
    devicesByOrg.clear();
    searchResults.clear();
    searchUse.clear();
}
