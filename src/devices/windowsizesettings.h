#pragma once

#include <QSize>
#include <QString>
#include <QVariant>

// The main window's size as the user settings keep it: read once when the controller is
// made, written whenever the window's size changes.
class WindowSizeSettings
{
public:
    // The stored size, fitted to the primary screen's available area; half that area when
    // nothing is stored.
    static QSize stored();
    // A stored window size as the settings store gives it back: a number, or text (the
    // form in which a settings file returns every value). Halves round away from zero,
    // text that is no number gives 0, and a size larger than the available one shrinks to
    // 80 % of it.
    static int sizeFrom(const QVariant &t_stored, int t_available);
    // Keeps a changed size in t_size and writes it to the settings under t_key; false
    // when it was unchanged.
    static bool store(int &t_size, int t_value, const QString &t_key);
};
