/*
 * Holds the device rows of one list in a vector and exposes each field under its own role, with
 * roleNames giving QML the property names. append and setRows wrap their changes in the insert and
 * reset notifications that views need. data reads a field by role, and setData writes one field
 * back and reports the row as changed.
 */
#include "devicelistmodel.h"

DeviceListModel::DeviceListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

DeviceListModel::~DeviceListModel() = default;

void DeviceListModel::append(const DeviceRowItem &t_row)
{
    // The new row goes at the current size, so with three rows it is inserted at index 3.
    const int row = rows.size();
    beginInsertRows(QModelIndex(), row, row);
    rows.append(t_row);
    endInsertRows();
}

void DeviceListModel::setRows(const QVector<DeviceRowItem> &t_rows)
{
    beginResetModel();
    rows = t_rows;
    endResetModel();
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children; asked for a row's children the answer must be none.
    if (parent.isValid())
        return 0;
    return rows.size();
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    // An index past the rows or an unknown role gives an empty QVariant without touching the
    // vector.
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const DeviceRowItem &row = rows.at(index.row());
    switch (role) {
    case DisplayNameRole:
        return row.displayName;
    case NodeTypeRole:
        return row.nodeType;
    case OfflineRole:
        return row.offline;
    case DeviceIconRole:
        return row.deviceIcon;
    case InfoRole:
        return row.info;
    case LastUserNameRole:
        return row.lastUserName;
    case NodeIdRole:
        return row.nodeId;
    case ManagementOptionsRole:
        return row.managementOptions;
    default:
        return QVariant();
    }
}

bool DeviceListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An index of another model, such as the filter proxy's, is refused; it must be mapped to the
    // source first.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rows.size())
        return false;
    DeviceRowItem row = rows.at(index.row());
    switch (role) {
    case DisplayNameRole:
        row.displayName = value.toString();
        break;
    case NodeTypeRole:
        row.nodeType = value.toString();
        break;
    case OfflineRole:
        row.offline = value.toBool();
        break;
    case DeviceIconRole:
        row.deviceIcon = value.toString();
        break;
    case InfoRole:
        row.info = value.toString();
        break;
    case LastUserNameRole:
        row.lastUserName = value.toString();
        break;
    case NodeIdRole:
        // A value with no number form becomes 0.
        row.nodeId = value.toInt();
        break;
    case ManagementOptionsRole:
        // toStringList gives an empty list for a value that has no list form.
        row.managementOptions = value.toStringList();
        break;
    default:
        break;
    }
    rows[index.row()] = row;
    Q_EMIT dataChanged(index, index, {});
    return true;
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    // These names are the properties that QML delegates read; a role missing here cannot be
    // reached from QML.
    return {
        {DisplayNameRole, "displayName"},
        {NodeTypeRole, "nodeType"},
        {OfflineRole, "offline"},
        {DeviceIconRole, "deviceIcon"},
        {InfoRole, "info"},
        {LastUserNameRole, "lastUserName"},
        {NodeIdRole, "nodeId"},
        {ManagementOptionsRole, "managementOptions"},
    };
}
