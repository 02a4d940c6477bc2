/*
 * Two rows are equal only when both name and id match.
 */
#include "organizationrowitem.h"

bool OrganizationRowItem::operator==(const OrganizationRowItem &t_other) const
{
    return name == t_other.name && id == t_other.id;
}
