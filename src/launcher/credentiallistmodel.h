#pragma once

#include <QAbstractListModel>

class CredentialListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CredentialListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
};
