/*
 * Declares a QObject subclass with no properties, signals or data members of its own.
 */
#pragma once

#include <QObject>

// The remote-session launcher.
class RdpWindow : public QObject
{
    Q_OBJECT
public:
    explicit RdpWindow(QObject *parent = nullptr);
    ~RdpWindow() override;
};
