#pragma once

#include "startatloginstore.h"

// The XDG autostart entry "OrvexDesktop.desktop" in $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart). The stored command is the entry's Exec line; the desktop-entry
// escapes are undone when it is read and applied when it is written, so that any path
// round-trips unchanged.
class XdgAutostartStore : public StartAtLoginStore
{
public:
    QString value() const override;
    bool setValue(const QString &t_value) override;
    void removeValue() override;
    QString executablePath() const override;
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseSensitive; }

    // Full path of the entry file.
    static QString entryPath();
    // Exec line text for a command of the Run value's form, and back.
    static QString encodeExec(const QString &t_command);
    static QString decodeExec(const QString &t_exec);
};
