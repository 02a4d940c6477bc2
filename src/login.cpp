/*
 * Constructs the sign-in controller as a plain child of the given parent.
 */
#include "login.h"

Login::Login(QObject *parent)
    : QObject(parent)
{
}
