/*
 * Reads one entry of the program's credential-store service through KeychainManager::runToEnd and
 * reports it found only when the read ended without error.
 */
#include "keychainreader.h"

#include "keychainmanager.h"

#include <qt5keychain/keychain.h>

KeychainEntry readKeychainEntry(const QString &key)
{
    QKeychain::ReadPasswordJob job(KeychainManager::serviceName());
    job.setKey(key);
    KeychainManager::runToEnd(job);
    KeychainEntry entry;
    entry.found = job.error() == QKeychain::NoError;
    entry.value = job.textData();
    entry.error = job.errorString();
    return entry;
}
