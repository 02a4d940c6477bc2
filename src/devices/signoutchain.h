#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace Orvex {
class OXSystemApi;
} // namespace Orvex

// The sign-out chain of the main-window controller: revokes the refresh token, then the
// access token, one revocation at a time, and ends with no token left. The controller owns
// it, keeps the sign-out flag and hands it the revocation replies.
class SignOutChain : public QObject
{
    Q_OBJECT

public:
    // t_endpoint gives the endpoint object of the current token, on which the revocations
    // go out; null when no token has arrived in this run.
    explicit SignOutChain(std::function<Orvex::OXSystemApi *()> t_endpoint, QObject *t_parent = nullptr);

    // A new chain: nothing has been revoked in it yet.
    void start();
    // The service has confirmed the revocation that is out.
    void onTokenRevoked();
    // A revocation has failed: a retry starts over with the tokens still there.
    void forget();
    // The user gives up on the service: the tokens go without being revoked.
    void signOutLocally();

Q_SIGNALS:
    // The chain has ended and no token is left.
    void finished();

private:
    // The next step of the chain: revoke what is left, or finish.
    void continueSignOut();
    // One revocation request of the chain; its reply continues the chain.
    void revoke(const QString &t_tokenTypeHint, const QString &t_token);
    // The end of every sign-out: no token is left.
    void finishSignOut();

    std::function<Orvex::OXSystemApi *()> endpoint;
    // The token whose revocation is out, and those the service has revoked in this
    // sign-out. A token granted while the chain runs is revoked too before it ends.
    QString revokingToken;
    QStringList revokedTokens;
};
