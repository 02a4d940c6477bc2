#pragma once

#include <QString>

#include <memory>

// Where the operating system keeps the command that starts the program at login: the
// per-user Run key on Windows, an XDG autostart entry elsewhere. The stored text has the
// Run value's form, normally the executable's path in double quotes.
class StartAtLoginStore
{
public:
    virtual ~StartAtLoginStore() = default;

    // The stored command; empty when there is none.
    virtual QString value() const = 0;
    // Stores the command, replacing one that is stored; false when it could not be written.
    virtual bool setValue(const QString &t_value) = 0;
    virtual void removeValue() = 0;

    // The running executable's full path as this platform writes it.
    virtual QString executablePath() const = 0;
    // How two paths compare on this platform.
    virtual Qt::CaseSensitivity pathCaseSensitivity() const = 0;
};

// The store of the platform the program runs on.
std::unique_ptr<StartAtLoginStore> createPlatformStartAtLoginStore();
