/*
 * Keeps the user's interface choices in the native settings store under user scope, and the
 * start-at-login entry in a separate store that can be replaced. The constructor loads every
 * cached property once. Each setter writes to its store, updates the cached member and emits the
 * change signal.
 */
#include "oxusersettings.h"
#include "settingskeys.h"

#include <QDebug>

namespace {}

OXUserSettings *OXUserSettings::instance()
{
    static OXUserSettings settings;
    return &settings;
}

OXUserSettings::OXUserSettings(std::unique_ptr<StartAtLoginStore> t_startAtLogin)
    : settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("OrvexHub")),
      startAtLogin(t_startAtLogin ? std::move(t_startAtLogin) : createPlatformStartAtLoginStore())
{
    qDebug() << "App settings:" << settings.fileName();
    // On every construction this key is dropped, because the start-at-login state is read from the
    // separate store instead.
    remove(SettingsKeys::uiGroup, SettingsKeys::openAtStart);
    m_isOpenAtStart = readOpenAtStart();
    m_isOpenMinimizedAtStart = value(SettingsKeys::uiGroup, SettingsKeys::openMinimizedAtStart, false).toBool();
    m_isCheckUpdateAtStart = value(SettingsKeys::uiGroup, SettingsKeys::checkUpdatesAtStart, false).toBool();
    m_defaultRemoteApp = value(SettingsKeys::uiGroup, SettingsKeys::defaultRemoteApp, QString()).toString();
}

QVariant OXUserSettings::value(const QString &group, const QString &key, const QVariant &defaultValue) const
{
    // Every read and write opens and closes its group, so the QSettings object never stays inside
    // a group between calls.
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
    setValue(SettingsKeys::uiGroup, SettingsKeys::checkUpdatesAtStart, t_value);
    Q_EMIT isCheckUpdateAtStartChanged();
}

bool OXUserSettings::readOpenAtStart() const
{
    // For example, a stored "\"C:/App/app.exe\"" loses one quote at each end and matches if the
    // executable path is C:/App/app.exe under the store's case rule. An empty entry is false.
    QString command = startAtLogin->value();
    if (command.startsWith(QLatin1Char('"')))
        command.remove(0, 1);
    if (command.endsWith(QLatin1Char('"')))
        command.chop(1);
    return !command.isEmpty()
           && command.compare(startAtLogin->executablePath(), startAtLogin->pathCaseSensitivity()) == 0;
}

void OXUserSettings::setIsOpenAtStart(bool t_value)
{
    // The entry is always removed first, so passing false only removes it. Passing true writes a
    // fresh quoted path.
    startAtLogin->removeValue();
    if (t_value)
        startAtLogin->setValue(QLatin1Char('"') + startAtLogin->executablePath() + QLatin1Char('"'));
    // The property shows what the store holds, also after a write that failed.
    m_isOpenAtStart = readOpenAtStart();
    Q_EMIT isOpenAtStartChanged();
}

void OXUserSettings::setIsOpenMinimizedAtStart(bool t_value)
{
    setValue(SettingsKeys::uiGroup, SettingsKeys::openMinimizedAtStart, t_value);
    // The value is read back from the store rather than taken from the argument, so the property
    // matches what was saved.
    m_isOpenMinimizedAtStart = value(SettingsKeys::uiGroup, SettingsKeys::openMinimizedAtStart, false).toBool();
    Q_EMIT isOpenMinimizedAtStartChanged();
}

void OXUserSettings::setDefaultRemoteApp(const QString &t_value)
{
    m_defaultRemoteApp = t_value;
    setValue(SettingsKeys::uiGroup, SettingsKeys::defaultRemoteApp, t_value);
    Q_EMIT defaultRemoteAppChanged();
}

void OXUserSettings::setStartAtLoginStore(std::unique_ptr<StartAtLoginStore> t_store)
{
    // A null store restores the platform store. The state is reread and the change signal is
    // emitted even when it is unchanged.
    startAtLogin = t_store ? std::move(t_store) : createPlatformStartAtLoginStore();
    m_isOpenAtStart = readOpenAtStart();
    Q_EMIT isOpenAtStartChanged();
}
