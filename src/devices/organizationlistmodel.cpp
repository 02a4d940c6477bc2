#include "organizationlistmodel.h"

OrganizationListModel::OrganizationListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int OrganizationListModel::rowCount(const QModelIndex &) const
{
    return 0;
}

QVariant OrganizationListModel::data(const QModelIndex &, int) const
{
    return QVariant();
}
