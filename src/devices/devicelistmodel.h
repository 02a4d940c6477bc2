#pragma once

#include <QAbstractListModel>

class DeviceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DeviceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
};
