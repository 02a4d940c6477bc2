/*
 * Filters and sorts the rows of a DeviceListModel for the view. setFilterString narrows the rows
 * by a case-insensitive fixed text, and setSortOrder re-sorts column 0. lessThan compares display
 * names straight from the source rows when the sort role is the display name role, and otherwise
 * leaves the comparison to the base class.
 */
#include "devicefiltermodel.h"

#include "crashreporter.h"
#include "devicelistmodel.h"

#include <QDebug>
#include <QJsonObject>

DeviceFilterModel::DeviceFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{}

void DeviceFilterModel::setFilterString(QString t_keyword)
{
    // Set before the text, so that the refilter started by the new text already ignores case.
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterFixedString(t_keyword);
    qDebug() << "Filter with string =" << t_keyword;
    // Lets support check from a user's machine that error reports reach the service.
    if (t_keyword.startsWith(QLatin1String("sentrycrash"))) {
        CrashReporter::instance()->captureEvent(QJsonObject{
            {QStringLiteral("level"), QStringLiteral("info")},
            {QStringLiteral("logger"), QStringLiteral("Test")},
            {QStringLiteral("message"), QStringLiteral("It works!")},
        });
    }
}

bool DeviceFilterModel::lessThan(const QModelIndex &t_left, const QModelIndex &t_right) const
{
    const auto *rows = qobject_cast<const DeviceListModel *>(sourceModel());
    // Any other source model, any other sort role, or an index from elsewhere keeps the base
    // comparison.
    if (!rows || sortRole() != DeviceListModel::DisplayNameRole || t_left.model() != rows || t_right.model() != rows)
        return QSortFilterProxyModel::lessThan(t_left, t_right);
    const QString &left = rows->displayNameAt(t_left.row());
    const QString &right = rows->displayNameAt(t_right.row());
    if (isSortLocaleAware())
        return QString::localeAwareCompare(left, right) < 0;
    return QString::compare(left, right, sortCaseSensitivity()) < 0;
}

void DeviceFilterModel::setSortOrder(bool t_checked)
{
    const Qt::SortOrder order = t_checked ? Qt::DescendingOrder : Qt::AscendingOrder;
    qDebug() << "Sort" << (t_checked ? "descending" : "ascending");
    sort(0, order);
}
