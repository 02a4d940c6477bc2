#pragma once

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// Writes and removes secrets in the operating system's credential store and returns only
// when the store has finished. Each call runs a job of its own, so a call made from an
// event handler while another call waits can never disturb that other call's job.
class KeychainManager : public QObject
{
    Q_OBJECT
public:
    static KeychainManager *instance();

    // Service name under which the entries are kept.
    static QString serviceName();

    void setValue(const QString &key, const QString &value);
    void removeValue(const QString &key);

    // Runs a job of the program's store to its end in a nested event loop, never with
    // QtKeychain's plain-text fallback.
    static void runToEnd(QKeychain::Job &t_job);

private:
    KeychainManager() = default;
};
