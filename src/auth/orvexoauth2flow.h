#pragma once

#include <QOAuth2AuthorizationCodeFlow>

// The authorization-code flow of the sign-in. The session checks the loopback callback
// itself and sends the one code exchange through requestAccessToken; the library's own
// callback handling, which would send a second exchange of the same code, is never
// attached.
class OrvexOAuth2Flow : public QOAuth2AuthorizationCodeFlow
{
    Q_OBJECT
public:
    explicit OrvexOAuth2Flow(QObject *parent);

    // Sends the code exchange for the code as the service issued it.
    void requestAccessToken(const QString &code);

    // Returns a flow whose refresh failed to the status it had before the refresh, so
    // that a later refresh can be sent. Nothing is announced: no token changed.
    void restoreStatus(Status t_status);

protected:
    void resourceOwnerAuthorization(const QUrl &url, const QVariantMap &parameters = QVariantMap()) override;
};
