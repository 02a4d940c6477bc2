/*
 * Wraps one native QSettings store in reads, writes and removals scoped to a group. It also caches
 * user preferences in members and emits a changed signal from each setter. Three setters write the
 * store as well; isOpenAtStart lives only in memory, and the stored key "open_at_start" is removed
 * at every construction.
 */
#include "oxusersettings.h"

#include <QDebug>

namespace {
const QString uiGroup = QStringLiteral("UI");
}

OXUserSettings *OXUserSettings::instance()
{
    static OXUserSettings settings;
    return &settings;
}

OXUserSettings::OXUserSettings()
    : settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("OrvexHub"))
{
    qDebug() << "App settings:" << settings.fileName();
    remove(uiGroup, QStringLiteral("open_at_start"));
    m_isOpenMinimizedAtStart = value(uiGroup, QStringLiteral("open_minimized_at_start"), false).toBool();
    m_isCheckUpdateAtStart = value(uiGroup, QStringLiteral("check_updates_at_start"), false).toBool();
    m_defaultRemoteApp = value(uiGroup, QStringLiteral("default_remote_app"), QString()).toString();
}

QVariant OXUserSettings::value(const QString &group, const QString &key, const QVariant &defaultValue) const
{
    // Each call enters and leaves the group around a single access, so the store sits at its root
    // between calls.
    settings.beginGroup(group);
    const QVariant result = settings.value(key, defaultValue);
    settings.endGroup();
    return result;
}

void OXUserSettings::setValue(const QString &group, const QString &key, const QVariant &value)
{
    settings.beginGroup(group);
    settings.setValue(key, value);
    settings.endGroup();
}

void OXUserSettings::remove(const QString &group, const QString &key)
{
    settings.beginGroup(group);
    settings.remove(key);
    settings.endGroup();
}

void OXUserSettings::setIsCheckUpdateAtStart(bool t_value)
{
    m_isCheckUpdateAtStart = t_value;
    // The member is set before the store is written, so readers reached through the signal see the
    // new value either way.
    setValue(uiGroup, QStringLiteral("check_updates_at_start"), t_value);
    Q_EMIT isCheckUpdateAtStartChanged();
}

void OXUserSettings::setIsOpenAtStart(bool t_value)
{
    m_isOpenAtStart = t_value;
    // Nothing is written here; the value is lost when the program ends.
    Q_EMIT isOpenAtStartChanged();
}

void OXUserSettings::setIsOpenMinimizedAtStart(bool t_value)
{
    setValue(uiGroup, QStringLiteral("open_minimized_at_start"), t_value);
    // The value is read back from the store instead of copied from t_value, so the member holds
    // what QSettings returns for the key.
    m_isOpenMinimizedAtStart = value(uiGroup, QStringLiteral("open_minimized_at_start"), false).toBool();
    Q_EMIT isOpenMinimizedAtStartChanged();
}

void OXUserSettings::setDefaultRemoteApp(const QString &t_value)
{
    m_defaultRemoteApp = t_value;
    setValue(uiGroup, QStringLiteral("default_remote_app"), t_value);
    Q_EMIT defaultRemoteAppChanged();
}
