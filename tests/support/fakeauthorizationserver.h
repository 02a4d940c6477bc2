#pragma once

#include "fakeservice.h"

#include <QByteArray>
#include <QList>

// The OAuth 2 routes of a FakeService: "<prefix>/authorize" redirects the browser to the
// "redirect_uri" of its query with a code and the state, and "<prefix>/token" answers the
// code exchange and refreshes. The prefix is "/oauth" for built-in environments and
// "/ws/oauth" for custom ones.
//
// Like a standard server it enforces PKCE (RFC 7636, method "plain"): a code exchange
// whose "code_verifier" is not 43 to 128 unreserved characters, or matches no
// "code_challenge" of an authorization request, is refused with HTTP 400 and
// "Invalid parameter: code_verifier" before any of tokenReplies is used.
//
//   FakeService service;
//   QVERIFY(service.start());
//   FakeAuthorizationServer authorization(service, "/ws/oauth");
//   authorization.code = "a+b/c";
//   ... sign in through a FakeBrowser ...
//   QCOMPARE(authorization.tokenRequests().size(), 1);
class FakeAuthorizationServer
{
public:
    enum class StateReply { Same, Other, OtherLetterCase, Missing };

    FakeAuthorizationServer(FakeService &t_service, const QByteArray &t_prefix);

    // What the authorization page sends back; the code is percent-encoded on the way.
    QByteArray code = "test-code";
    bool sendCode = true;
    StateReply stateReply = StateReply::Same;
    // Appended to the redirect's query as given, e.g. "error=access_denied".
    QByteArray extraQuery;

    // Replies of the token endpoint, used in turn; the last one answers every later request.
    QList<FakeService::Reply> tokenReplies{tokenJson("access-1", "refresh-1")};

    static FakeService::Reply tokenJson(const QByteArray &access, const QByteArray &refresh,
                                        const QByteArray &type = "Bearer", int expiresIn = 3600);

    QList<FakeService::Request> authorizeRequests() const;
    QList<FakeService::Request> tokenRequests() const;
    // Code exchanges refused for their code verifier.
    int refusedVerifiers() const { return m_refusedVerifiers; }
    // The grammar of RFC 7636 section 4.1 for a code verifier (and so a "plain" challenge).
    static bool isValidCodeVerifier(const QString &verifier);
    // The form body of a token request, fully decoded, by parameter name.
    static QMap<QString, QString> form(const FakeService::Request &request);

    QByteArray authorizePath() const { return m_prefix + "/authorize"; }
    QByteArray tokenPath() const { return m_prefix + "/token"; }

private:
    QList<FakeService::Request> requestsTo(const QByteArray &path) const;

    FakeService &m_service;
    QByteArray m_prefix;
    int m_tokenRequests = 0;
    int m_refusedVerifiers = 0;
    QList<QString> m_challenges;
};
