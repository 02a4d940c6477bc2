/*
 * A list model that stays empty: no rows, and an empty value for any index.
 */
#include "environmentmodel.h"

EnvironmentModel::EnvironmentModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int EnvironmentModel::rowCount(const QModelIndex &) const
{
    return 0;
}

QVariant EnvironmentModel::data(const QModelIndex &, int) const
{
    return QVariant();
}
