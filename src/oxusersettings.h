/*
 * Declares the settings singleton. Its constructor is private and reached only through instance().
 * Generic calls take a group and a key. Four QML properties read cached members and notify through
 * their own changed signals.
 */
#pragma once

#include <QObject>
#include <QSettings>
#include <QVariant>

// The one settings store of the program (organization "OrvexHub", groups "UI" and
// "Session"), and the user preferences that QML binds to as "userSettings".
class OXUserSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCheckUpdateAtStart READ isCheckUpdateAtStart WRITE setIsCheckUpdateAtStart NOTIFY isCheckUpdateAtStartChanged)
    Q_PROPERTY(bool isOpenAtStart READ isOpenAtStart WRITE setIsOpenAtStart NOTIFY isOpenAtStartChanged)
    Q_PROPERTY(bool isOpenMinimizedAtStart READ isOpenMinimizedAtStart WRITE setIsOpenMinimizedAtStart NOTIFY isOpenMinimizedAtStartChanged)
    Q_PROPERTY(QString defaultRemoteApp READ defaultRemoteApp WRITE setDefaultRemoteApp NOTIFY defaultRemoteAppChanged)

public:
    static OXUserSettings *instance();

    // Returns defaultValue when the group has no such key.
    QVariant value(const QString &group, const QString &key, const QVariant &defaultValue) const;
    void setValue(const QString &group, const QString &key, const QVariant &value);
    void remove(const QString &group, const QString &key);

    bool isCheckUpdateAtStart() const { return m_isCheckUpdateAtStart; }
    bool isOpenAtStart() const { return m_isOpenAtStart; }
    bool isOpenMinimizedAtStart() const { return m_isOpenMinimizedAtStart; }
    QString defaultRemoteApp() const { return m_defaultRemoteApp; }

    void setIsCheckUpdateAtStart(bool t_value);
    void setIsOpenAtStart(bool t_value);
    void setIsOpenMinimizedAtStart(bool t_value);
    void setDefaultRemoteApp(const QString &t_value);

Q_SIGNALS:
    void isCheckUpdateAtStartChanged();
    void isOpenAtStartChanged();
    void isOpenMinimizedAtStartChanged();
    void defaultRemoteAppChanged();

private:
    OXUserSettings();

    // Mutable because beginGroup and endGroup change the store's state, including inside the const
    // value().
    mutable QSettings settings;
    bool m_isCheckUpdateAtStart = false;
    // Never loaded from the store, so it starts false on every run.
    bool m_isOpenAtStart = false;
    bool m_isOpenMinimizedAtStart = false;
    QString m_defaultRemoteApp;
};
