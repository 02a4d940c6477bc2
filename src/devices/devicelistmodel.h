#pragma once

#include "devicerowitem.h"

#include <QAbstractListModel>
#include <QVector>

// The rows of one device list, served to QML by role. The controller fills a new model
// for every list it shows and puts a DeviceFilterModel in front of it.
class DeviceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        DisplayNameRole = Qt::UserRole + 1,
        NodeTypeRole,
        OfflineRole,
        DeviceIconRole,
        InfoRole,
        LastUserNameRole,
        NodeIdRole,
        ManagementOptionsRole,
    };

    explicit DeviceListModel(QObject *parent = nullptr);
    ~DeviceListModel() override;

    // Adds one row at the end.
    void append(const DeviceRowItem &t_row);
    // Replaces every row at once: one reset rather than an insertion per row.
    void setRows(const QVector<DeviceRowItem> &t_rows);

    // The display name of a row, for sorting without a QVariant per comparison.
    const QString &displayNameAt(int t_row) const { return rows.at(t_row).displayName; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Replaces the field of the role in the row; every role of the row is announced as
    // changed. False only for an index outside the rows.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVector<DeviceRowItem> rows;
};
