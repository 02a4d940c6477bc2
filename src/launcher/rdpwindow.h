#pragma once

#include <QObject>
#include <QString>

class CredentialListModel;

// The remote-session launcher.
// It starts the remote actions on a device; the entry point creates the one instance for the
// whole run and publishes it as "rdpWindowObject".
class RdpWindow : public QObject
{
    Q_OBJECT
public:
    explicit RdpWindow(QObject *parent = nullptr);
    ~RdpWindow() override;

    // The credential choices of the Remote Desktop dialog; owned.
    CredentialListModel *credentialListModel = nullptr;
    // The action whose reply is outstanding, 0 for none.
    int pendingAction = 0;

Q_SIGNALS:
    void showLogin();

private:
    void onTokenReceived();
    void onAuthError(const QString &t_error);
};
