#pragma once

#include <QString>

// One row of the organization list; id 0 stands for "All".
struct OrganizationRowItem
{
    QString name;
    int id = 0;

    bool operator==(const OrganizationRowItem &t_other) const;
    bool operator!=(const OrganizationRowItem &t_other) const { return !(*this == t_other); }
};
