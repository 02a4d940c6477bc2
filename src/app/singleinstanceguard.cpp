/*
 * Decides whether this copy may run: a shared-memory segment under a hashed name marks a running
 * copy, and every attach, create and detach happens while the named semaphore is held. The
 * constructor clears a stale segment, and claim checks and then creates the segment, which stays
 * attached until the destructor detaches it.
 */
#include "singleinstanceguard.h"

#include <QCryptographicHash>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

QString SingleInstanceGuard::hashedKey(const QString &key, const QString &suffix)
{
    QByteArray data = key.toUtf8() + suffix.toUtf8();
#ifndef Q_OS_WIN
    data += QByteArray::number(static_cast<qulonglong>(::getuid()));
#endif
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

SingleInstanceGuard::SingleInstanceGuard(const QString &t_key)
    : key(t_key),
      lockKey(hashedKey(t_key, QStringLiteral("_memLockKey"))),
      segmentKey(hashedKey(t_key, QStringLiteral("_sharedmemKey"))),
      segment(segmentKey),
      lock(lockKey, 1)
{
    // On Unix a segment whose creator crashed outlives it; attaching and detaching once
    // lets the system remove it when no one else holds it.
    lock.acquire();
    {
        QSharedMemory stale(segmentKey);
        stale.attach();
    }
    lock.release();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    detachSegment();
}

bool SingleInstanceGuard::otherCopyRunning()
{
    lock.acquire();
    // Attaching succeeds only while some copy holds the segment; detaching at once means the check
    // itself holds nothing.
    const bool running = segment.attach();
    if (running)
        segment.detach();
    lock.release();
    return running;
}

bool SingleInstanceGuard::claim()
{
    if (!segment.isAttached() && otherCopyRunning())
        return false;

    lock.acquire();
    // Creation fails if another copy made the segment since the check; the guard then detaches and
    // refuses.
    const bool created = segment.create(sizeof(quint64));
    lock.release();
    if (created)
        return true;

    detachSegment();
    return false;
}

void SingleInstanceGuard::detachSegment()
{
    lock.acquire();
    if (segment.isAttached())
        segment.detach();
    lock.release();
}
