#include "devicefiltermodel.h"

#include "crashreporter.h"

#include <QDebug>
#include <QJsonObject>

DeviceFilterModel::DeviceFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{}

void DeviceFilterModel::setFilterString(QString t_keyword)
{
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

void DeviceFilterModel::setSortOrder(bool t_checked)
{
    const Qt::SortOrder order = t_checked ? Qt::DescendingOrder : Qt::AscendingOrder;
    qDebug() << "Sort" << (t_checked ? "descending" : "ascending");
    sort(0, order);
}
