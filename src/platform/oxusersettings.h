#pragma once

#include "startatloginstore.h"

#include <QObject>
#include <QSettings>
#include <QVariant>

#include <memory>

// The one settings store of the program (organization "OrvexHub", groups "UI" and
// "Session"), and the user preferences that QML binds to as "userSettings". Start at login
// is not kept in the store but where the operating system looks for it.
class OXUserSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCheckUpdateAtStart READ isCheckUpdateAtStart WRITE setIsCheckUpdateAtStart NOTIFY
                   isCheckUpdateAtStartChanged)
    Q_PROPERTY(bool isOpenAtStart READ isOpenAtStart WRITE setIsOpenAtStart NOTIFY isOpenAtStartChanged)
    Q_PROPERTY(bool isOpenMinimizedAtStart READ isOpenMinimizedAtStart WRITE setIsOpenMinimizedAtStart NOTIFY
                   isOpenMinimizedAtStartChanged)
    Q_PROPERTY(QString defaultRemoteApp READ defaultRemoteApp WRITE setDefaultRemoteApp NOTIFY defaultRemoteAppChanged)

public:
    // The program's instance, over the start-at-login store of the running platform.
    static OXUserSettings *instance();

    // A further instance over the same settings store; null means the platform's
    // start-at-login store. The program itself uses only instance().
    explicit OXUserSettings(std::unique_ptr<StartAtLoginStore> t_startAtLogin = nullptr);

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

    // Replaces the start-at-login store (null: the platform's) and reads the setting again.
    void setStartAtLoginStore(std::unique_ptr<StartAtLoginStore> t_store);

Q_SIGNALS:
    void isCheckUpdateAtStartChanged();
    void isOpenAtStartChanged();
    void isOpenMinimizedAtStartChanged();
    void defaultRemoteAppChanged();

private:
    bool readOpenAtStart() const;

    mutable QSettings settings;
    std::unique_ptr<StartAtLoginStore> startAtLogin;
    bool m_isCheckUpdateAtStart = false;
    bool m_isOpenAtStart = false;
    bool m_isOpenMinimizedAtStart = false;
    QString m_defaultRemoteApp;
};
