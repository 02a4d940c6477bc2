#pragma once

#include <QAbstractListModel>

class OrganizationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit OrganizationListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
};
