#include "signoutchain.h"

#include "OXSystemApi.h"
#include "oxusersession.h"

SignOutChain::SignOutChain(std::function<Orvex::OXSystemApi *()> t_endpoint, QObject *t_parent)
    : QObject(t_parent),
      endpoint(std::move(t_endpoint))
{}

void SignOutChain::start()
{
    OXUserSession *session = OXUserSession::instance();
    // A refresh still under way would store a new token pair after the sign-out, and
    // its refresh token would never be revoked.
    session->abandonAuthorization();
    forget();
    // Without an endpoint object no token has arrived in this run: nothing to revoke.
    continueSignOut();
}

void SignOutChain::continueSignOut()
{
    OXUserSession *session = OXUserSession::instance();
    // The tokens are compared with those the service has confirmed revoked: one granted
    // while the chain runs (a refresh that was under way anyway) is revoked too, and a
    // revocation reply never clears a token it did not revoke.
    if (endpoint()) {
        const QString refresh = session->refreshTokenValue;
        if (!refresh.isEmpty()) {
            if (!revokedTokens.contains(refresh)) {
                revoke(QStringLiteral("refresh_token"), refresh);
                return;
            }
            session->clearRefreshToken();
        }
        const QString access = session->accessToken;
        if (!access.isEmpty() && !revokedTokens.contains(access)) {
            revoke(QStringLiteral("access_token"), access);
            return;
        }
    }
    finishSignOut();
}

void SignOutChain::revoke(const QString &t_tokenTypeHint, const QString &t_token)
{
    OXUserSession *session = OXUserSession::instance();
    revokingToken = t_token;
    endpoint()->revokeToken(session->oauthPath(), session->clientId(), t_tokenTypeHint, t_token);
}

void SignOutChain::onTokenRevoked()
{
    // This reply answers the revocation that is out.
    if (!revokingToken.isEmpty())
        revokedTokens << revokingToken;
    revokingToken.clear();
    continueSignOut();
}

void SignOutChain::forget()
{
    revokingToken.clear();
    revokedTokens.clear();
}

void SignOutChain::signOutLocally()
{
    OXUserSession *session = OXUserSession::instance();
    session->abandonAuthorization();
    session->clearRefreshToken();
    session->clearToken();
}

void SignOutChain::finishSignOut()
{
    OXUserSession *session = OXUserSession::instance();
    // Only reachable with a refresh token when nothing could revoke it; a sign-out never
    // leaves one behind.
    if (!session->refreshTokenValue.isEmpty())
        session->clearRefreshToken();
    // A refresh still under way (the remote-session launcher may have asked for one while
    // the revocations ran) belongs to the account that is leaving.
    session->abandonAuthorization();
    forget();
    session->clearToken();
    Q_EMIT finished();
}
