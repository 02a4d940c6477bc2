/*
 * Calls go to a replacement set through setInstance or, when none is set, to a function-local
 * default object whose methods show QMessageBox boxes. The replacement pointer lives in its own
 * function-local static and is never deleted here.
 */
#include "userdialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

UserDialogs *&replacement()
{
    static UserDialogs *dialogs = nullptr;
    return dialogs;
}

} // namespace

UserDialogs::~UserDialogs() = default;

UserDialogs *UserDialogs::instance()
{
    static UserDialogs systemDialogs;
    // The default object is constructed on the first call even while a replacement is set.
    return replacement() ? replacement() : &systemDialogs;
}

void UserDialogs::setInstance(UserDialogs *t_dialogs)
{
    replacement() = t_dialogs;
}

void UserDialogs::warning(const QString &t_title, const QString &t_text)
{
    QMessageBox::warning(nullptr, t_title, t_text, QMessageBox::Ok);
}

void UserDialogs::critical(const QString &t_title, const QString &t_text)
{
    QMessageBox::critical(nullptr, t_title, t_text, QMessageBox::Ok);
}

UserDialogs::SignOutFailureChoice UserDialogs::signOutFailed(const QString &t_text, const QString &t_signOutLocallyText)
{
    QMessageBox box(QMessageBox::Critical, QString(), t_text, QMessageBox::Cancel | QMessageBox::Retry);
    QPushButton *local = box.addButton(t_signOutLocallyText, QMessageBox::YesRole);
    const int answer = box.exec();
    // The added button has no standard-button code of its own, so it is recognised by pointer
    // before exec's result is looked at. Any answer other than Retry or that button gives Cancel.
    if (box.clickedButton() == local)
        return SignOutFailureChoice::SignOutLocally;
    return answer == QMessageBox::Retry ? SignOutFailureChoice::Retry : SignOutFailureChoice::Cancel;
}
