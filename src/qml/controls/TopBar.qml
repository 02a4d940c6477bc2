import QtQuick 2.15
import QtQuick.Controls 2.5

// The bar above the lists: the application icon and the settings menu.
Rectangle {
    id: topBar
    objectName: "topBar"
    height: 48
    color: "#30404f"

    property alias settingsMenu: settingsMenu
    property alias signOutPopup: signOutPopup

    // A switch entry that shows a setting and writes it; the binding comes back after a
    // toggle so that a change made elsewhere shows too.
    component SettingSwitch: SwitchDelegate {
        id: settingSwitch
        property string settingName
        height: visible ? 40 : 0
        // Its text starts where the plain entries' texts do.
        leftPadding: 6
        checked: userSettings ? userSettings[settingName] : false
        onToggled: {
            userSettings[settingName] = checked
            checked = Qt.binding(function() { return userSettings ? userSettings[settingName] : false })
        }
    }

    // A choice of the double-click action, checked while the setting holds its value.
    component DefaultAppItem: MenuItem {
        property string appValue
        checkable: true
        height: 40
        checked: userSettings ? userSettings.defaultRemoteApp === appValue : false
        onTriggered: {
            userSettings.defaultRemoteApp = appValue
            checked = Qt.binding(function() { return userSettings ? userSettings.defaultRemoteApp === appValue : false })
        }
    }

    Image {
        objectName: "appIcon"
        source: "qrc:/images/app_icon.png"
        height: 24
        width: 24
        sourceSize.width: 24
        sourceSize.height: 24
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
    }

    ImageButton {
        id: settingsButton
        objectName: "settingsButton"
        width: 22
        height: 22
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/images/settings_icon.png"
        pressedSource: "qrc:/images/settings_clicked_icon.png"
        toolTipText: qsTr("Settings")
        onClicked: settingsMenu.popup(settingsButton, settingsButton.width - settingsMenu.width, settingsButton.height + 6)
    }

    Menu {
        id: settingsMenu
        objectName: "settingsMenu"
        width: 280
        background: Rectangle {
            implicitWidth: 280
            color: "white"
            border.color: "#E1E2E4"
        }

        MenuItem {
            objectName: "openDashboardItem"
            text: qsTr("Open Orvex Dashboard")
            height: 40
            onTriggered: dashboard.openOrvexDashboard()
        }
        MenuSeparator {}
        SettingSwitch {
            objectName: "openAtStartSwitch"
            text: qsTr("Open at startup")
            settingName: "isOpenAtStart"
        }
        SettingSwitch {
            objectName: "openMinimizedSwitch"
            text: qsTr("Minimized")
            settingName: "isOpenMinimizedAtStart"
            leftPadding: 26
            visible: userSettings ? userSettings.isOpenAtStart : false
        }
        MenuSeparator {}
        MenuItem {
            objectName: "checkUpdatesItem"
            text: qsTr("Check for Updates now")
            height: 40
            enabled: HAS_UPDATE_CHECK
            onTriggered: dashboard.checkForUpdates()
        }
        SettingSwitch {
            objectName: "checkUpdatesAtStartSwitch"
            text: qsTr("Check for Updates at startup")
            settingName: "isCheckUpdateAtStart"
            enabled: HAS_UPDATE_CHECK
        }
        MenuSeparator {}
        Menu {
            id: defaultActionsMenu
            objectName: "defaultActionsMenu"
            title: qsTr("Default actions")
            width: 240
            background: Rectangle {
                implicitWidth: 240
                color: "white"
                border.color: "#E1E2E4"
            }

            MenuItem {
                text: qsTr("Action on double-click:")
                enabled: false
                height: 40
            }
            DefaultAppItem {
                objectName: "defaultAppAsk"
                text: qsTr("Ask me every time")
                appValue: ""
            }
            MenuSeparator {}
            DefaultAppItem {
                objectName: "defaultAppRdp"
                text: qsTr("Remote Desktop")
                appValue: "rdp"
            }
            DefaultAppItem {
                objectName: "defaultAppTeamViewer"
                text: qsTr("TeamViewer")
                appValue: "teamviewer"
            }
            DefaultAppItem {
                objectName: "defaultAppSplashtop"
                text: qsTr("SplashTop")
                appValue: "splashtop"
            }
            DefaultAppItem {
                objectName: "defaultAppOrvexConnect"
                text: qsTr("Orvex Remote")
                appValue: "orvexconnect"
            }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "aboutItem"
            text: qsTr("About Orvex Desktop")
            height: 40
            onTriggered: dashboard.aboutOrvexDesktop()
        }
        MenuItem {
            objectName: "signOutItem"
            text: qsTr("Sign out")
            height: 40
            onTriggered: signOutPopup.open()
        }
        MenuItem {
            objectName: "quitItem"
            text: qsTr("Quit Orvex Desktop")
            height: 40
            onTriggered: Qt.quit()
        }
    }

    Popup {
        id: signOutPopup
        objectName: "signOutPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 300
        modal: true
        focus: true
        padding: 20

        contentItem: Column {
            spacing: 20
            Label {
                width: signOutPopup.availableWidth
                text: qsTr("Are you sure you want to sign out?")
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: "#616264"
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                Button {
                    objectName: "signOutNoButton"
                    text: qsTr("No")
                    width: 80
                    onClicked: signOutPopup.close()
                }
                Button {
                    objectName: "signOutYesButton"
                    text: qsTr("Yes")
                    width: 80
                    onClicked: {
                        signOutPopup.close()
                        dashboard.signOut()
                    }
                }
            }
        }
    }
}
