/*
 * Declares a list model whose shown implementation reports zero rows and no data for any role.
 */
#pragma once

#include <QAbstractListModel>

class EnvironmentModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit EnvironmentModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
};
