/*
 * Reads the main window's stored size from the user settings, fitting each side to the primary
 * screen's available area, and writes a side back only when it has changed.
 */
#include "windowsizesettings.h"
#include "settingskeys.h"

#include "oxusersettings.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

QSize WindowSizeSettings::stored()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    OXUserSettings *settings = OXUserSettings::instance();
    // Without a primary screen the available area is an empty rect: the default becomes 0, and any
    // positive stored side exceeds 0 and shrinks to 80 % of 0, which is 0.
    const int width = sizeFrom(
        settings->value(SettingsKeys::uiGroup, SettingsKeys::windowWidth, available.width() * 0.5), available.width());
    const int height =
        sizeFrom(settings->value(SettingsKeys::uiGroup, SettingsKeys::windowHeight, available.height() * 0.5),
                 available.height());
    return QSize(width, height);
}

int WindowSizeSettings::sizeFrom(const QVariant &t_stored, int t_available)
{
    bool isNumber = false;
    const double number = t_stored.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number))
        return 0;
    // Example: 1300.5 stored with 1200 available rounds to 1301, exceeds it and gives 960; small
    // or negative values are only clamped at the int minimum.
    const double rounded = std::round(number);
    if (rounded > t_available)
        return static_cast<int>(t_available * 0.8);
    return static_cast<int>(std::max(rounded, static_cast<double>(std::numeric_limits<int>::min())));
}

bool WindowSizeSettings::store(int &t_size, int t_value, const QString &t_key)
{
    // An unchanged value writes nothing, so repeated reports of the same size leave the settings
    // untouched.
    if (t_value == t_size)
        return false;
    t_size = t_value;
    OXUserSettings::instance()->setValue(SettingsKeys::uiGroup, t_key, t_size);
    return true;
}
