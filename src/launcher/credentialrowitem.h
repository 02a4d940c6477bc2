#pragma once

#include <QString>

// One choice of the Remote Desktop dialog's credential combo box: a credential role kept by
// the service ("SR_RDP_ACCESS" and the like), an explicit credential of the device, or the
// first row, "None".
class CredentialRowItem
{
public:
    CredentialRowItem() = default;
    CredentialRowItem(const QString &t_role, int t_credId, const QString &t_displayName);

    // The role code of a role row; empty for an explicit credential, "null" for "None".
    QString role;
    // The explicit credential's id; 0 for role rows and for "None".
    int credId = 0;
    // The text the combo box shows.
    QString displayName;
};
