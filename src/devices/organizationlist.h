#pragma once

#include <QObject>

// The organizations the signed-in user may see.
class OrganizationList : public QObject
{
    Q_OBJECT
public:
    explicit OrganizationList(QObject *parent = nullptr);
};
