#include "keychainreader.h"

#include "keychainmanager.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>

KeychainEntry readKeychainEntry(const QString &key)
{
    QKeychain::ReadPasswordJob job(KeychainManager::serviceName());
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
    KeychainEntry entry;
    entry.found = job.error() == QKeychain::NoError;
    entry.value = job.textData();
    entry.error = job.errorString();
    return entry;
}
