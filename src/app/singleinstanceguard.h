#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Lets one copy of the program run per user: a named shared-memory segment marks the
// running copy, a named system semaphore serialises the checks of copies starting at once.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString &key);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // True when this copy may run; the segment then stays held until destruction.
    bool claim();

    // SHA-1 of the key's and the suffix's UTF-8 bytes, 40 lower-case hex characters.
    // Outside Windows the user's id is mixed in: System V names are machine-wide there.
    static QString hashedKey(const QString &key, const QString &suffix);

    QString lockName() const { return lockKey; }
    QString segmentName() const { return segmentKey; }

private:
    bool otherCopyRunning();
    void detachSegment();

    const QString key;
    const QString lockKey;
    const QString segmentKey;
    QSharedMemory segment;
    QSystemSemaphore lock;
};
