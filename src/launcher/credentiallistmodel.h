#pragma once

#include "credentialrowitem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVector>

// The credential choices of the Remote Desktop dialog: "None" first, then the roles the
// service offers for the device, then its explicit credentials. Rows are only appended.
class CredentialListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { RoleRole = Qt::UserRole + 1, CredIdRole, DisplayNameRole };

    explicit CredentialListModel(QObject *parent = nullptr);
    ~CredentialListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const CredentialRowItem &t_item);
    // A copy of the row; an empty row (no role, credId 0) for an index outside the rows.
    CredentialRowItem atIndex(int t_index) const;

private:
    QVector<CredentialRowItem> rows;
};
