#pragma once

#include <QString>

class QObject;

// What the controller does when a request has failed for its token: ask for a refresh,
// leave it to a refresh or a sign-out already running, or give the session up.
class TokenRecovery
{
public:
    // The Authorization value an endpoint object sends; empty for anything else.
    static QString authorizationOf(const QObject *t_endpoint);
    // A request sent with t_failedAuthorization (empty when not known) has failed for its
    // token: refreshes it or waits for what is running already; false when the session
    // cannot go on.
    static bool recover(const QString &t_failedAuthorization, bool t_isSigningOut);
    // The session cannot go on: both tokens go.
    static void endSession();
};
