// The hand-written departures of the terminal-session request; the rest of the class is
// written from its schema (src/api/schema).

#include "OXTerminalSessionRequest.h"

#include "OXHelpers.h"

#include <QJsonDocument>

namespace Orvex {

void OXTerminalSessionRequest::setUser(OXTerminalSessionUser t_user)
{
    switch (t_user) {
    case OXTerminalSessionUser::User:
        setUser(new QString(QStringLiteral("USER")));
        return;
    case OXTerminalSessionUser::System:
        setUser(new QString(QStringLiteral("SYSTEM")));
        return;
    }
    // Anything else leaves no user in the body.
    delete user;
    user = new QString();
    userIsSet = false;
}

// Written and counted by content and value alone; no flag is consulted.
QJsonObject OXTerminalSessionRequest::toJsonObject() const
{
    QJsonObject obj;
    if (user != nullptr && !user->isEmpty())
        putJsonValue(QStringLiteral("user"), user, obj, QStringLiteral("QString"));
    if (shell != nullptr && !shell->isEmpty())
        putJsonValue(QStringLiteral("shell"), shell, obj, QStringLiteral("QString"));
    if (width != 0)
        obj.insert(QStringLiteral("width"), QJsonValue(width));
    if (height != 0)
        obj.insert(QStringLiteral("height"), QJsonValue(height));
    if (region != nullptr && !region->isEmpty())
        putJsonValue(QStringLiteral("region"), region, obj, QStringLiteral("QString"));
    return obj;
}

bool OXTerminalSessionRequest::hasAnyValue() const
{
    return (user != nullptr && !user->isEmpty()) || (shell != nullptr && !shell->isEmpty()) || width != 0 || height != 0
           || (region != nullptr && !region->isEmpty());
}

// The request body: the indented object under the key "terminal", with no line end after
// the closing brace, exactly as the service expects it.
QString OXTerminalSessionRequest::toJsonText() const
{
    return QStringLiteral("{\"terminal\": ") + modelJsonText(*this) + QLatin1Char('}');
}

} // namespace Orvex
