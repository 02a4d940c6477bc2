#pragma once

#include "oxusersession.h"

#include <QDateTime>
#include <QString>

// A signed-in session with live tokens, as after a sign-in, without the browser round.
inline void setSession(const QString &t_accessToken, const QString &t_refreshToken)
{
    OXUserSession *session = OXUserSession::instance();
    session->accessToken = t_accessToken;
    session->refreshTokenValue = t_refreshToken;
    session->tokenExpiry = QDateTime::currentDateTime().addSecs(3600);
    session->lastRefreshMs = 0;
    session->tokenType = QStringLiteral("Bearer");
}
