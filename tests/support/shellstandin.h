#pragma once

#include <QFileDevice>
#include <QList>
#include <QObject>
#include <QUrl>

// Plays the shell: while it lives, every local file handed to the system is recorded
// instead of opened.
class ShellStandIn : public QObject
{
    Q_OBJECT
public:
    ShellStandIn();
    ~ShellStandIn() override;
    QList<QUrl> opened;
    // The permissions each local file had when it was handed over, in the same order.
    QList<QFileDevice::Permissions> permissions;
public Q_SLOTS:
    void open(const QUrl &t_url);
};
