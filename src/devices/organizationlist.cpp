#include "organizationlist.h"

OrganizationList::OrganizationList(QObject *parent)
    : QObject(parent)
{}
