#pragma once

#include <QSortFilterProxyModel>

class DeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DeviceFilterModel(QObject *parent = nullptr);
};
