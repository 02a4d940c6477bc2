#include "orvexoauth2flow.h"

#include "orvexconfig.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QSignalBlocker>

OrvexOAuth2Flow::OrvexOAuth2Flow(QObject *parent)
    : QOAuth2AuthorizationCodeFlow(parent)
{
    // The flow's first child, so that its replies are gone before the reply handler that
    // their completion calls; a token request that never ends fails after the timeout.
    auto *manager = new QNetworkAccessManager(this);
    manager->setTransferTimeout(OrvexConfig::requestTimeoutMs);
    setNetworkAccessManager(manager);
}

void OrvexOAuth2Flow::requestAccessToken(const QString &code)
{
    QOAuth2AuthorizationCodeFlow::requestAccessToken(code);
}

void OrvexOAuth2Flow::restoreStatus(Status t_status)
{
    const QSignalBlocker blocker(this);
    setStatus(t_status);
}

void OrvexOAuth2Flow::resourceOwnerAuthorization(const QUrl &url, const QVariantMap &parameters)
{
    if (url != authorizationUrl()) {
        qWarning() << "Authorization URL changed while signing in";
        return;
    }
    Q_EMIT authorizeWithBrowser(buildAuthenticateUrl(parameters));
}
