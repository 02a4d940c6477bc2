/*
 * Stores the three values of one combo box row as given.
 */
#include "credentialrowitem.h"

CredentialRowItem::CredentialRowItem(const QString &t_role, int t_credId, const QString &t_displayName)
    : role(t_role),
      credId(t_credId),
      displayName(t_displayName)
{}
