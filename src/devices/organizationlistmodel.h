#pragma once

#include <QAbstractListModel>
#include <QPointer>

class OrganizationList;

// Shows the rows of an OrganizationList (not owned) to the main scene's organization column.
class OrganizationListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(OrganizationList *list READ getList WRITE setList)

public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        IdRole,
    };

    explicit OrganizationListModel(QObject *parent = nullptr);
    ~OrganizationListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    OrganizationList *getList() const;
    void setList(OrganizationList *t_list);

private:
    // The list belongs to the controller; a scene may outlive it at shutdown.
    QPointer<OrganizationList> list;
};
