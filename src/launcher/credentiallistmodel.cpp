#include "credentiallistmodel.h"

CredentialListModel::CredentialListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int CredentialListModel::rowCount(const QModelIndex &) const
{
    return 0;
}

QVariant CredentialListModel::data(const QModelIndex &, int) const
{
    return QVariant();
}
