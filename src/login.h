#pragma once

#include <QObject>

// The sign-in window's controller.
class Login : public QObject
{
    Q_OBJECT
public:
    explicit Login(QObject *parent = nullptr);

Q_SIGNALS:
    void signInCompleted();
};
