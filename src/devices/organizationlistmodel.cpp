/*
 * Presents an OrganizationList's rows to views as a flat list model with "name" and "id" roles.
 * Each call reads a fresh copy of the list's rows, not a cache. setList wires the list's signals
 * to the model's insert and reset notifications, so views follow appended rows, whole replacements
 * and the list's destruction.
 */
#include "organizationlistmodel.h"

#include "organizationlist.h"

OrganizationListModel::OrganizationListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

OrganizationListModel::~OrganizationListModel() = default;

int OrganizationListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a child of a row; this flat list has none.
    if (parent.isValid() || !list)
        return 0;
    return list->items().size();
}

QVariant OrganizationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !list)
        return QVariant();
    // Copying is cheap because the vector is implicitly shared.
    const QVector<OrganizationRowItem> rows = list->items();
    if (index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const OrganizationRowItem &row = rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case IdRole:
        return row.id;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> OrganizationListModel::roleNames() const
{
    return {{NameRole, "name"}, {IdRole, "id"}};
}

OrganizationList *OrganizationListModel::getList() const
{
    return list;
}

void OrganizationListModel::setList(OrganizationList *t_list)
{
    beginResetModel();
    // The old list's signals would otherwise keep resetting this model after the switch.
    if (list)
        list->disconnect(this);
    list = t_list;
    if (list) {
        connect(list, &OrganizationList::preItemAppended, this, [this] {
            // Read before the append, the size is the new row's index: with 3 rows the new one is
            // row 3.
            const int row = list->items().size();
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(list, &OrganizationList::postItemAppended, this, [this] { endInsertRows(); });
        // A new set of rows replaces the old one as a whole.
        connect(list, &OrganizationList::rowsAboutToBeReplaced, this, [this] { beginResetModel(); });
        connect(list, &OrganizationList::dataLoaded, this, [this] { endResetModel(); });
        // Gone with the controller at shutdown: nothing is left to show.
        connect(list, &QObject::destroyed, this, [this] {
            // An empty reset makes views ask for the rows again, so none keeps indexes into the
            // list that has gone.
            beginResetModel();
            endResetModel();
        });
    }
    endResetModel();
}
