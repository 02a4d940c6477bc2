import QtQuick 2.15
import QtQuick.Window 2.2
import com.orvexhub.orvexdesktop 1.0

Window {
    id: mainWindow
    objectName: "mainWindow"
    title: qsTr("Orvex Desktop")
    width: dashboard.windowWidth
    height: dashboard.windowHeight
    minimumWidth: 300
    minimumHeight: 300
    visible: false

    // The about popup is open; a second one is never created.
    property bool isAboutPresented: false
    // Created on the first update check and reused.
    property var updateWindow: null
    // The open Remote Desktop dialog, if any.
    property var rdpDialog: null

    // The window's controls are made when it is first shown (see content below).
    readonly property var organizationListView: content.item ? content.item.organizationListView : null
    readonly property var deviceListView: content.item ? content.item.deviceListView : null
    readonly property var searchField: content.item ? content.item.searchField : null
    readonly property var actionMenu: content.item ? content.item.actionMenu : null
    readonly property var topBar: content.item ? content.item.topBar : null
    // Where the window's menus and popups are placed.
    readonly property var overlay: content.item ? content.item.overlay : null

    onWidthChanged: dashboard.windowWidth = width
    onHeightChanged: dashboard.windowHeight = height
    // Made here, before the window reaches the screen, so that its first frame shows them.
    onVisibleChanged: {
        if (visible)
            content.active = true
    }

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

    function openRemoteDesktop(nodeId) {
        if (rdpDialog)
            rdpDialog.close()
        var component = Qt.createComponent("qrc:/RDPWindow.qml")
        if (component.status !== Component.Ready) {
            console.error(component.errorString())
            return
        }
        var dialog = component.createObject(mainWindow, { "nodeId": nodeId })
        rdpDialog = dialog
        // A closed dialog goes, so that it stops forwarding the launcher's signals.
        dialog.closing.connect(function() {
            if (rdpDialog === dialog)
                rdpDialog = null
            dialog.destroy()
        })
        dialog.x = mainWindow.x + (mainWindow.width - dialog.width) / 2
        dialog.y = mainWindow.y + (mainWindow.height - dialog.height) / 2
        dialog.show()
        if (dashboard.isEndUser)
            rdpWindowObject.setNodeId(nodeId)
        else
            rdpWindowObject.requestCredentials(nodeId)
    }

    function showUpdateWindow() {
        if (updateWindow && updateWindow.visible) {
            updateWindow.raise()
            return
        }
        if (!updateWindow) {
            var component = Qt.createComponent("qrc:/DownloadUpdateWindow.qml")
            if (component.status !== Component.Ready) {
                console.error(component.errorString())
                return
            }
            updateWindow = component.createObject(mainWindow)
        }
        updateWindow.spinnerMessage = qsTr("Checking for Updates")
        updateWindow.stateId = 0
        updateWindow.percentValue = 0
        updateWindow.show()
        updateWindow.x = mainWindow.x + (mainWindow.width - updateWindow.width) / 2
        updateWindow.y = mainWindow.y + (mainWindow.height - updateWindow.height) / 2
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

        function onShowRDP(nodeId) {
            console.log("onShowRDP")
            openRemoteDesktop(nodeId)
        }

        function onShowCheckUpdatesSpinner() {
            console.log("onShowCheckUpdatesSpinner")
            showUpdateWindow()
        }

        function onCheckUpdatesCompleted(hasUpdates) {
            if (!updateWindow)
                return
            if (hasUpdates) {
                updateWindow.newVersionAvailableMessage = qsTr("New version %1 is available").arg(dashboard.newAppVersion)
                updateWindow.stateId = 2
            } else {
                updateWindow.upToDateMessage = qsTr("Orvex Desktop is up to date")
                updateWindow.stateId = 1
            }
        }

        function onDownloadingNewAppVersion() {
            if (!updateWindow)
                return
            updateWindow.spinnerMessage = qsTr("Downloading new version...")
            updateWindow.stateId = 3
        }

        function onDownloadingNewAppVersionCompleted() {
            if (!updateWindow)
                return
            updateWindow.upToDateMessage = qsTr("New version was successfully downloaded")
            updateWindow.stateId = 1
        }

        function onDownloadProgress(percent) {
            if (updateWindow)
                updateWindow.percentValue = percent
        }

        function onForceCheckUpdatesSpinnerClose() {
            if (updateWindow)
                updateWindow.close()
        }
    }

    Connections {
        target: loginObject

        function onSignInCompleted() {
            loginWindow.hide()
            mainWindow.show()
        }
    }

    // A start shows the sign-in window, which needs none of this: the main window's
    // controls and lists are made when the window is first shown, and then stay.
    Loader {
        id: content
        objectName: "mainWindowContent"
        anchors.fill: parent
        active: false
        source: "qrc:/controls/MainWindowContent.qml"
    }
}
