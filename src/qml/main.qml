import QtQuick 2.0
import QtQuick.Controls 2.2
import QtQuick.Window 2.2
import com.orvexhub.orvexdesktop 1.0

ApplicationWindow {
    id: mainWindow
    title: qsTr("Orvex Desktop")
    width: dashboard.windowWidth
    height: dashboard.windowHeight
    minimumWidth: 300
    minimumHeight: 300
    visible: false

    // The about popup is open; a second one is never created.
    property bool isAboutPresented: false

    onWidthChanged: dashboard.windowWidth = width
    onHeightChanged: dashboard.windowHeight = height

    LoginWindow {
        id: loginWindow
    }

    function openAbout() {
        var parentWindow = loginWindow.visible ? loginWindow : mainWindow
        var component = Qt.createComponent("qrc:/AboutPopup.qml")
        if (component.status !== Component.Ready) {
            console.error(component.errorString())
            return
        }
        var popup = component.createObject(parentWindow.contentItem)
        popup.open()
        isAboutPresented = true
        if (!parentWindow.visible) {
            parentWindow.show()
            parentWindow.raise()
        }
    }

    Connections {
        target: dashboard

        function onCloseAll() {
            mainWindow.hide()
            loginWindow.hide()
        }

        function onShowLogin() {
            console.log("onShowLogin")
            loginWindow.show()
            mainWindow.hide()
            loginWindow.raise()
            loginWindow.requestActivate()
        }

        function onShowMainWindow() {
            console.log("onShowMainWindow")
            mainWindow.show()
            mainWindow.raise()
            mainWindow.requestActivate()
        }

        function onShowAbout() {
            console.log("onShowAbout")
            if (!isAboutPresented)
                openAbout()
        }

        function onAboutClosed() {
            isAboutPresented = false
        }
    }

    Connections {
        target: loginObject

        function onSignInCompleted() {
            loginWindow.hide()
            mainWindow.show()
        }
    }
}
