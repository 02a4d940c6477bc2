#pragma once

#include "userdialogs.h"

#include <QStringList>

// Takes the place of the system's message boxes while it lives: records every box as
// "kind|title|text" and answers the sign-out failure box with `signOutAnswer`.
class RecordingDialogs : public UserDialogs
{
public:
    RecordingDialogs();
    ~RecordingDialogs() override;

    void warning(const QString &t_title, const QString &t_text) override;
    void critical(const QString &t_title, const QString &t_text) override;
    SignOutFailureChoice signOutFailed(const QString &t_text, const QString &t_signOutLocallyText) override;

    QStringList shown;
    SignOutFailureChoice signOutAnswer = SignOutFailureChoice::Cancel;
};
