#pragma once

#include "cacheddevice.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The last device list received for each organization (0 for "All") and the last result
// of each search text, kept in memory so that the main window can show a list at once
// while the fresh one is requested. It keeps each device in the compact form its rows are
// built from; the lists are values, so what a caller does with a list it was given never
// reaches the stored one.
//
// Organization lists stay for the run; search results are kept for the most recent
// maxSearchTexts texts only (the least recently used goes first), since every pause in
// a technician's typing stores one. The controller empties the cache when the account's
// access token is cleared.
class CachedDevicesManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxSearchTexts = 32;

    static CachedDevicesManager *instance();
    ~CachedDevicesManager() override;

    bool hasDevices(qint64 t_orgId) const;
    // The stored list; empty for an id without one.
    QVector<CachedDevice> devices(qint64 t_orgId) const;
    // An older list under the id is replaced.
    void putDevices(qint64 t_orgId, const QVector<CachedDevice> &t_devices);
    void dropDevices(qint64 t_orgId);

    // Texts are compared exactly: "abc" and "ABC" are two entries.
    bool hasSearch(const QString &t_text) const;
    // As devices(); also marks the text as the most recently used.
    QVector<CachedDevice> search(const QString &t_text);
    void putSearch(const QString &t_text, const QVector<CachedDevice> &t_matches);
    void dropSearch(const QString &t_text);

    // Drops every stored list.
    void clear();

private:
    CachedDevicesManager();

    void touchSearch(const QString &t_text);

    QMap<qint64, QVector<CachedDevice>> devicesByOrg;
    QMap<QString, QVector<CachedDevice>> searchResults;
    // The stored search texts, least recently used first.
    QStringList searchUse;
};
