#pragma once

#include <QString>

// Reads one entry of the program's credential-store service back, as a test checks what
// was written. QtKeychain's plain-text fallback stays off, so the value really comes from
// the platform's store.
struct KeychainEntry
{
    bool found = false;
    QString value;
    QString error; // the store's error text when not found
};

KeychainEntry readKeychainEntry(const QString &key);
