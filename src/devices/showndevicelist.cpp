#include "showndevicelist.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

ShownDeviceList::ShownDeviceList(std::function<void(DeviceFilterModel *)> t_show, QObject *t_parent)
    : QObject(t_parent),
      showFilter(std::move(t_show))
{}

ShownDeviceList::~ShownDeviceList()
{
    // The filter first: it still refers to its source while it goes.
    delete shownFilter;
    delete list;
}

void ShownDeviceList::showDevices(const QVector<DeviceRowItem> &t_rows, const QString &t_filterText)
{
    auto *newList = new DeviceListModel;
    newList->setRows(t_rows);
    auto *newFilter = new DeviceFilterModel;
    newFilter->setSourceModel(newList);
    newFilter->setFilterRole(DeviceListModel::DisplayNameRole);
    newFilter->setSortRole(DeviceListModel::DisplayNameRole);
    newFilter->setSortOrder(false);
    show(newList, newFilter, t_filterText);
}

void ShownDeviceList::showSearchMatches(const QVector<DeviceRowItem> &t_rows, const QString &t_filterText)
{
    auto *newList = new DeviceListModel;
    newList->setRows(t_rows);
    // The service's order is kept: no sorting.
    auto *newFilter = new DeviceFilterModel;
    newFilter->setSourceModel(newList);
    show(newList, newFilter, t_filterText);
}

DeviceFilterModel *ShownDeviceList::filter() const
{
    return shownFilter;
}

void ShownDeviceList::show(DeviceListModel *t_list, DeviceFilterModel *t_filter, const QString &t_filterText)
{
    DeviceListModel *oldList = list;
    DeviceFilterModel *oldFilter = shownFilter;
    // Set directly, not as a new search: the text has been searched already.
    if (!t_filterText.isEmpty()) {
        t_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
        t_filter->setFilterFixedString(t_filterText);
    }
    list = t_list;
    shownFilter = t_filter;
    showFilter(t_filter);
    // The view has switched; whatever runs in this turn of the event loop may still hold
    // the old pair.
    if (oldFilter)
        oldFilter->deleteLater();
    if (oldList)
        oldList->deleteLater();
}
