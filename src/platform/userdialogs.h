#pragma once

#include <QString>

// The modal message boxes of the controllers. They block their caller until the user has
// answered, so tests put a recording replacement in place through setInstance.
class UserDialogs
{
public:
    enum class SignOutFailureChoice { Cancel, Retry, SignOutLocally };

    virtual ~UserDialogs();

    // The process-wide boxes; the system's own unless a replacement has been set.
    static UserDialogs *instance();
    // Not owned; null restores the system's own boxes.
    static void setInstance(UserDialogs *t_dialogs);

    // A warning box without parent window and one OK button.
    virtual void warning(const QString &t_title, const QString &t_text);
    // A critical box without parent window and one OK button.
    virtual void critical(const QString &t_title, const QString &t_text);
    // The untitled critical box after a failed token revocation, with Cancel, Retry and a
    // third button of the yes role that signs out without the service.
    virtual SignOutFailureChoice signOutFailed(const QString &t_text, const QString &t_signOutLocallyText);
};
