#include "rdpwindow.h"

#include "credentiallistmodel.h"
#include "oxusersession.h"
#include "userdialogs.h"

#include <QDebug>

RdpWindow::RdpWindow(QObject *parent)
    : QObject(parent),
      credentialListModel(new CredentialListModel)
{
    OXUserSession *session = OXUserSession::instance();
    connect(session, &OXUserSession::tokenReceived, this, &RdpWindow::onTokenReceived);
    connect(session, &OXUserSession::onAuthError, this, &RdpWindow::onAuthError);
}

RdpWindow::~RdpWindow()
{
    delete credentialListModel;
}

void RdpWindow::onTokenReceived()
{
    qDebug() << "RDPWindow.tokenReceived";
}

void RdpWindow::onAuthError(const QString &t_error)
{
    UserDialogs::instance()->warning(tr("Authentication error"), t_error);
    pendingAction = 0;
}
