/*
 * Adds an OAuth authorize route and a token route under a prefix to a FakeService. Authorize
 * records each code_challenge and redirects to the caller's redirect_uri with the code and a state
 * shaped by stateReply. Token checks the PKCE verifier of code exchanges and hands out
 * tokenReplies in turn. Both handlers capture this and read the public fields when a request
 * arrives, so tests may change those fields after construction, and the object must outlive every
 * request the service handles.
 */
#include "fakeauthorizationserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

FakeAuthorizationServer::FakeAuthorizationServer(FakeService &t_service, const QByteArray &t_prefix)
    : m_service(t_service),
      m_prefix(t_prefix)
{
    m_service.route("GET", authorizePath(), [this](const FakeService::Request &request) {
        const QUrlQuery query = request.query();
        // Challenges accumulate for the object's lifetime, so a verifier from any earlier
        // authorization request is still accepted.
        m_challenges << query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
        QByteArray state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
        switch (stateReply) {
        case StateReply::Same:
            break;
        case StateReply::Other:
            state = "another-state";
            break;
        case StateReply::OtherLetterCase:
            // A state with no uppercase letters is uppercased, and any other is lowercased: "AbC"
            // becomes "abc" and "abc" becomes "ABC". A state with no letters at all comes back
            // unchanged.
            state = state.toLower() == state ? state.toUpper() : state.toLower();
            break;
        case StateReply::Missing:
            state.clear();
            break;
        }
        QList<QByteArray> items;
        if (sendCode)
            items << "code=" + QUrl::toPercentEncoding(QString::fromUtf8(code));
        // Missing drops the state parameter itself, rather than sending it empty.
        if (stateReply != StateReply::Missing)
            items << "state=" + QUrl::toPercentEncoding(QString::fromUtf8(state));
        if (!extraQuery.isEmpty())
            items << extraQuery;
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        return FakeService::Reply::redirect(redirect + QLatin1Char('?') + QString::fromLatin1(items.join('&')));
    });
    m_service.route("POST", tokenPath(), [this](const FakeService::Request &request) {
        const QMap<QString, QString> parameters = form(request);
        // Only authorization_code grants are checked, so refresh requests go straight to the
        // replies.
        if (parameters.value(QStringLiteral("grant_type")) == QLatin1String("authorization_code")) {
            const QString verifier = parameters.value(QStringLiteral("code_verifier"));
            // Under "plain" the verifier must equal a recorded challenge exactly. A refused
            // exchange returns before the counter below, so it uses up none of tokenReplies.
            if (!isValidCodeVerifier(verifier) || !m_challenges.contains(verifier)) {
                ++m_refusedVerifiers;
                return FakeService::Reply::json(
                    R"({"error":"invalid_request","error_description":"Invalid parameter: code_verifier"})", 400);
            }
        }
        // The index stops at the last reply: with two replies, requests get 0, 1, 1, 1 and so on.
        // An empty list gives index -1, and value then falls back to status 500.
        const int index = qMin(m_tokenRequests++, tokenReplies.size() - 1);
        return tokenReplies.value(index, FakeService::Reply(500));
    });
}

FakeService::Reply FakeAuthorizationServer::tokenJson(const QByteArray &access, const QByteArray &refresh,
                                                      const QByteArray &type, int expiresIn)
{
    QJsonObject object{{"access_token", QString::fromUtf8(access)}, {"expires_in", expiresIn}};
    // Passing a default-constructed QByteArray for refresh or type leaves that key out of the
    // reply.
    if (!refresh.isNull())
        object.insert("refresh_token", QString::fromUtf8(refresh));
    if (!type.isNull())
        object.insert("token_type", QString::fromUtf8(type));
    return FakeService::Reply::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool FakeAuthorizationServer::isValidCodeVerifier(const QString &verifier)
{
    // unreserved = ALPHA / DIGIT / "-" / "." / "_" / "~"
    static const QRegularExpression grammar(QStringLiteral("^[A-Za-z0-9\\-._~]{43,128}$"));
    return grammar.match(verifier).hasMatch();
}

QList<FakeService::Request> FakeAuthorizationServer::requestsTo(const QByteArray &path) const
{
    return m_service.requestsTo(path);
}

QList<FakeService::Request> FakeAuthorizationServer::authorizeRequests() const
{
    return requestsTo(authorizePath());
}

QList<FakeService::Request> FakeAuthorizationServer::tokenRequests() const
{
    return requestsTo(tokenPath());
}

QMap<QString, QString> FakeAuthorizationServer::form(const FakeService::Request &request)
{
    QMap<QString, QString> result;
    // A pair without "=" gets an empty value. A repeated name keeps its last value, because insert
    // replaces: "a=1&a=2" gives a = "2".
    for (const QByteArray &pair : request.body.split('&')) {
        const int equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Form encoding: "+" is a blank, everything else percent-encoded.
        name.replace('+', ' ');
        value.replace('+', ' ');
        result.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return result;
}
