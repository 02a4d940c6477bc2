/*
 * Writes and deletes keychain entries under one service name, running each job to completion
 * before returning. runToEnd owns the waiting, and logOutcome reports the result.
 */
#include "keychainmanager.h"

#include <qt5keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>

namespace {

void logOutcome(const QKeychain::Job &t_job, const char *t_failure, const char *t_success)
{
    // A failure is logged with the job's own error text. Nothing is returned to the caller.
    if (t_job.error() != QKeychain::NoError)
        qCritical().noquote() << t_failure << t_job.errorString();
    else
        qDebug() << t_success;
}

} // namespace

// QtKeychain finishes jobs from the event loop, so the loop is already running when
// finished arrives.
void KeychainManager::runToEnd(QKeychain::Job &t_job)
{
    // The job lives on the caller's stack, so it must not delete itself.
    t_job.setAutoDelete(false);
    // Never fall back to a plain-text file: the entries hold tokens.
    t_job.setInsecureFallback(false);
    QEventLoop loop;
    // The flag covers a job that finishes during start(): a quit before exec would be forgotten,
    // and exec would then block.
    bool finished = false;
    QObject::connect(&t_job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    t_job.start();
    if (!finished)
        loop.exec();
}

KeychainManager *KeychainManager::instance()
{
    static KeychainManager manager;
    return &manager;
}

QString KeychainManager::serviceName()
{
    return QStringLiteral("com.orvexhub.orvexdesktop");
}

void KeychainManager::setValue(const QString &key, const QString &value)
{
    QKeychain::WritePasswordJob job(serviceName());
    job.setKey(key);
    job.setTextData(value);
    runToEnd(job);
    logOutcome(job, "Storing keychain failed:", "Key stored successfully in keychain");
}

void KeychainManager::removeValue(const QString &key)
{
    QKeychain::DeletePasswordJob job(serviceName());
    job.setKey(key);
    runToEnd(job);
    logOutcome(job, "Removing keychain failed:", "Key removed successfully in keychain");
}
