#pragma once

#include <QSortFilterProxyModel>

// Stands between a DeviceListModel and the device list view: filters the rows by a text
// (an end user's search) and sorts an organization's rows by name.
class DeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DeviceFilterModel(QObject *parent = nullptr);

    // Keeps the rows whose filter-role text contains the keyword, ignoring letter case;
    // the keyword is plain text, not a pattern. A keyword beginning with "sentrycrash"
    // also sends one test event to the crash reporter.
    Q_INVOKABLE void setFilterString(QString t_keyword);
    // Column 0 in descending order when checked, else ascending.
    Q_INVOKABLE void setSortOrder(bool t_checked);

protected:
    // Display names are compared straight from the rows, as the base class compares them
    // through QVariant: sorting thousands of rows asks for many pairs, and the variants
    // took most of the time a list needed to be shown.
    bool lessThan(const QModelIndex &t_left, const QModelIndex &t_right) const override;
};
