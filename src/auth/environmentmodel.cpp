/*
 * Holds the sign-in environments as a flat list model, built-in hosts first and flagged as
 * production. QML reads rows by the display-name and URL role names, while C++ callers also reach
 * isProd through data or atIndex. Rows are only ever added, so indices stay stable.
 */
#include "environmentmodel.h"

#include "orvexconfig.h"

#include <QDebug>

EnvironmentModel::EnvironmentModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The catalogue turns each host into its display name; without it the host shows.
    for (const QString &host : OrvexConfig::builtinHosts())
        append(EnvRowItem{tr(host.toUtf8().constData()), host, true});
}

int EnvironmentModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: children of a row do not exist.
    if (parent.isValid())
        return 0;
    return rows.size();
}

QVariant EnvironmentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const EnvRowItem &row = rows.at(index.row());
    switch (role) {
    case DisplayNameRole:
        return row.displayName;
    case UrlRole:
        return row.url;
    case IsProdRole:
        return row.isProd;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> EnvironmentModel::roleNames() const
{
    return {{DisplayNameRole, "displayName"}, {UrlRole, "url"}};
}

void EnvironmentModel::append(const EnvRowItem &t_row)
{
    // First and last both equal the current size, so exactly one row is announced at the end.
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append(t_row);
    endInsertRows();
}

EnvRowItem EnvironmentModel::atIndex(const int &t_index) const
{
    // An out-of-range index gives a default row with an empty name and url and isProd false.
    if (t_index < 0 || t_index >= rows.size()) {
        qWarning() << "Can't find environment with index =" << t_index;
        return EnvRowItem();
    }
    return rows.at(t_index);
}
