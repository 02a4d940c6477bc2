#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Orvex {
class OXDevice;
class OXDeviceSearchMatch;
} // namespace Orvex

// The last device list received for each organization (0 for "All") and the last result
// of each search text, kept in memory so that the main window can show a list at once
// while the fresh one is requested. It owns the deep copies stored in it.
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
    // The stored list, still owned by the cache: use it at once. Empty for an id without one.
    QList<Orvex::OXDevice *> devices(qint64 t_orgId) const;
    // Takes ownership of the list's devices; an older list under the id is released.
    void putDevices(qint64 t_orgId, const QList<Orvex::OXDevice *> &t_devices);
    void dropDevices(qint64 t_orgId);

    // Texts are compared exactly: "abc" and "ABC" are two entries.
    bool hasSearch(const QString &t_text) const;
    // As devices(); also marks the text as the most recently used.
    QList<Orvex::OXDeviceSearchMatch *> search(const QString &t_text);
    void putSearch(const QString &t_text, const QList<Orvex::OXDeviceSearchMatch *> &t_matches);
    void dropSearch(const QString &t_text);

    // Releases every stored list and its objects.
    void clear();

private:
    CachedDevicesManager();

    void touchSearch(const QString &t_text);

    QMap<qint64, QList<Orvex::OXDevice *>> devicesByOrg;
    QMap<QString, QList<Orvex::OXDeviceSearchMatch *>> searchResults;
    // The stored search texts, least recently used first.
    QStringList searchUse;
};
