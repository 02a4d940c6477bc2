/*
 * The store is declared only on Windows builds, so other platforms compile no reference to it.
 */
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "startatloginstore.h"

// The value "OrvexDesktop" of the per-user Run key.
class WindowsRunKeyStore : public StartAtLoginStore
{
public:
    QString value() const override;
    bool setValue(const QString &t_value) override;
    void removeValue() override;
    QString executablePath() const override;
    // Windows paths compare without regard to case.
    Qt::CaseSensitivity pathCaseSensitivity() const override { return Qt::CaseInsensitive; }
};

#endif
