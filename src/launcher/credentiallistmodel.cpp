/*
 * Keeps the credential rows in a vector and shows them to views under three named roles. Rows are
 * only appended, and each append signals the insertion so that bound views add the row.
 */
#include "credentiallistmodel.h"

#include <QDebug>

CredentialListModel::CredentialListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Every model starts with the "None" row, role "null" and credId 0, for which connectRDP sends
    // no credential.
    append(CredentialRowItem(QStringLiteral("null"), 0, tr("None")));
}

CredentialListModel::~CredentialListModel() = default;

int CredentialListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist only under the root.
    return parent.isValid() ? 0 : rows.size();
}

QVariant CredentialListModel::data(const QModelIndex &index, int role) const
{
    // An index outside the rows, including an invalid one whose row is -1, gives an empty value
    // rather than reading past the vector.
    if (index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const CredentialRowItem &row = rows.at(index.row());
    switch (role) {
    case RoleRole:
        return row.role;
    case CredIdRole:
        return row.credId;
    case DisplayNameRole:
        return row.displayName;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CredentialListModel::roleNames() const
{
    return {{RoleRole, "role"}, {CredIdRole, "credId"}, {DisplayNameRole, "displayName"}};
}

void CredentialListModel::append(const CredentialRowItem &t_item)
{
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append(t_item);
    endInsertRows();
}

CredentialRowItem CredentialListModel::atIndex(int t_index) const
{
    if (t_index < 0 || t_index >= rows.size()) {
        qWarning() << "Can't find credential with index =" << t_index;
        return CredentialRowItem();
    }
    return rows.at(t_index);
}
