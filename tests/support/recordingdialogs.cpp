/*
 * Registers itself as the UserDialogs instance while alive and records each box as a pipe-joined
 * line in shown instead of displaying it.
 */
#include "recordingdialogs.h"

RecordingDialogs::RecordingDialogs()
{
    UserDialogs::setInstance(this);
}

RecordingDialogs::~RecordingDialogs()
{
    // Sets null rather than restoring any instance registered before.
    UserDialogs::setInstance(nullptr);
}

void RecordingDialogs::warning(const QString &t_title, const QString &t_text)
{
    shown << QStringLiteral("warning|%1|%2").arg(t_title, t_text);
}

void RecordingDialogs::critical(const QString &t_title, const QString &t_text)
{
    shown << QStringLiteral("critical|%1|%2").arg(t_title, t_text);
}

UserDialogs::SignOutFailureChoice RecordingDialogs::signOutFailed(const QString &t_text,
                                                                  const QString &t_signOutLocallyText)
{
    shown << QStringLiteral("signOutFailed|%1|%2").arg(t_text, t_signOutLocallyText);
    // Returns whatever the test set beforehand.
    return signOutAnswer;
}
