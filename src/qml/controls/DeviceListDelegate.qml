import QtQuick 2.15
import QtQuick.Controls 2.5
import QtQuick.Layouts 1.2

// One device row: health bar, name, type and last user, and the device's remote actions
// (the manage icon of the extended layout, or the buttons of the compact one).
ItemDelegate {
    id: row
    objectName: "deviceRow" + index
    width: ListView.view ? ListView.view.width : implicitWidth
    height: 64
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    readonly property var view: ListView.view
    // The scene's action menu: hideMenu(), showMenu(isRequestData), placeMenu(right, top),
    // isMenuShown and rowIndex.
    readonly property var menuHost: view ? view.menuHost : null
    readonly property bool isCurrent: ListView.isCurrentItem
    readonly property bool isCompact: dashboard ? dashboard.isSmallMode : false
    readonly property bool showsWebDashboard: dashboard ? !dashboard.isEndUser : false

    readonly property string rowName: model.displayName
    readonly property string rowNodeType: model.nodeType
    readonly property bool rowOffline: model.offline
    readonly property var rowOptions: model.managementOptions

    highlighted: isCurrent
    // The current row of the focused list; not the button's checked state, which a click
    // would toggle.
    readonly property bool isChecked: isCurrent && view && view.activeFocus

    Accessible.name: rowName

    function getNodeId() { return model.nodeId }

    function isContainManagementAction(action) {
        var options = rowOptions
        if (!options)
            return false
        for (var i = 0; i < options.length; ++i) {
            if (options[i] === action)
                return true
        }
        return false
    }

    function isWindows() { return rowNodeType.indexOf("Windows") !== -1 }

    function checkIfAvailableForManage() {
        if (!rowOffline)
            return true
        dashboard.showWarning(qsTr("Action unavailable"), qsTr("Device is Offline"))
        return false
    }

    function openRDP() {
        if (checkIfAvailableForManage())
            dashboard.openRemoteDesktop(getNodeId())
    }
    function openSystemTerminal() {
        if (checkIfAvailableForManage())
            rdpWindowObject.openSystemTerminal(getNodeId())
    }
    function openTerminal() {
        if (checkIfAvailableForManage())
            rdpWindowObject.openTerminal(getNodeId())
    }
    function openSystemPowershell() {
        if (checkIfAvailableForManage())
            rdpWindowObject.openSystemPowershell(getNodeId())
    }
    function openPowershell() {
        if (checkIfAvailableForManage())
            rdpWindowObject.openPowershell(getNodeId())
    }
    function openTeamViewer() {
        if (checkIfAvailableForManage())
            rdpWindowObject.openTeamViewer(getNodeId())
    }
    function openSplashtop() {
        if (checkIfAvailableForManage())
            rdpWindowObject.openSplashtop(getNodeId())
    }
    function openOrvexConnect() {
        if (checkIfAvailableForManage())
            rdpWindowObject.openOrvexConnect(getNodeId())
    }
    function openInOrvex() { rdpWindowObject.openInOrvex(getNodeId()) }

    function openRemoteAppByName(appName) {
        switch (appName) {
        case "rdp": openRDP(); break
        case "teamviewer": openTeamViewer(); break
        case "splashtop": openSplashtop(); break
        case "orvexconnect": openOrvexConnect(); break
        }
    }

    // What a double click (or Enter on the current row) starts: the default application
    // when the device offers it, the only one offered, or the chooser.
    function openDefaultRemoteApp() {
        var offered = ["rdp", "teamviewer", "splashtop", "orvexconnect"].filter(isContainManagementAction)
        if (offered.length === 0)
            return
        var preferred = userSettings ? userSettings.defaultRemoteApp : ""
        if (preferred !== "" && offered.indexOf(preferred) !== -1)
            openRemoteAppByName(preferred)
        else if (offered.length === 1)
            openRemoteAppByName(offered[0])
        else
            chooserMenu.popup()
    }

    onHoveredChanged: {
        if (!isCurrent && menuHost)
            menuHost.hideMenu()
        if (hovered) {
            view.currentIndex = index
            dashboard.setSelectedDeviceIndex(index)
            if (isCompact) {
                dashboard.setSelectedDeviceId(getNodeId())
                dashboard.requestDeviceManagementOptions()
            }
        }
    }
    onClicked: view.forceActiveFocus()
    onDoubleClicked: openDefaultRemoteApp()

    background: Rectangle {
        color: row.isChecked ? "#D6E4F0" : row.highlighted ? "#E9EFF5" : "white"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: "#F0F1F2"
        }
    }

    contentItem: Item {
        Rectangle {
            id: healthBar
            objectName: "healthBar"
            width: 8
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            color: row.rowOffline ? "#E1E2E4" : "#26A644"
        }

        ColumnLayout {
            anchors.left: healthBar.right
            anchors.leftMargin: 12
            anchors.right: actionArea.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Image {
                    objectName: "deviceIcon"
                    source: model.deviceIcon
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    sourceSize.width: 14
                    sourceSize.height: 14
                }
                Label {
                    objectName: "deviceName"
                    text: row.rowName
                    font.pixelSize: 14
                    font.bold: true
                    color: "#616264"
                    elide: Text.ElideRight
                    // As wide as the name, shortened only when the row is too narrow.
                    Layout.maximumWidth: Math.max(0, row.width - actionArea.width - 90)
                }
                Image {
                    id: infoIcon
                    objectName: "infoIcon"
                    source: "qrc:/images/info_icon.png"
                    visible: model.info !== ""
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    sourceSize.width: 14
                    sourceSize.height: 14
                    Accessible.role: Accessible.StaticText
                    Accessible.name: model.info

                    MouseArea {
                        id: infoMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                    ToolTip {
                        objectName: "infoToolTip"
                        visible: infoMouse.containsMouse
                        x: infoIcon.width + 6
                        y: (infoIcon.height - height) / 2
                        contentItem: Text {
                            text: model.info
                            color: "white"
                            font.bold: true
                            font.pixelSize: 12
                        }
                        background: Rectangle {
                            color: "#30404f"
                            radius: 5
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }
            Label {
                objectName: "nodeType"
                text: row.rowNodeType
                font.pixelSize: 12
                color: "#616264"
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "lastUserName"
                text: model.lastUserName
                visible: text !== ""
                font.pixelSize: 12
                color: "#616264"
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Item {
            id: actionArea
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: row.isCompact ? actionButtons.width : manageIcon.width

            Image {
                id: manageIcon
                objectName: "manageIcon"
                source: "qrc:/images/device_manage_icon.png"
                width: 16
                height: 16
                sourceSize.width: 16
                sourceSize.height: 16
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isCurrent && !row.isCompact
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: qsTr("Device actions")

                MouseArea {
                    id: manageMouse
                    objectName: "manageMouse"
                    anchors.fill: parent
                    anchors.margins: -6
                    hoverEnabled: true
                    onEntered: {
                        if (!row.menuHost || row.menuHost.isMenuShown)
                            return
                        chooserMenu.close()
                        row.menuHost.rowIndex = index
                        row.menuHost.showMenu(true)
                        var right = manageIcon.mapToItem(row.view, manageIcon.width, 0).x
                        var pointer = manageMouse.mapToItem(row.view, manageMouse.mouseX, manageMouse.mouseY)
                        row.menuHost.placeMenu(right, pointer.y + 5)
                    }
                }
            }

            Row {
                id: actionButtons
                objectName: "actionButtons"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                visible: row.isCurrent && row.isCompact

                ImageButton {
                    objectName: "rdpButton"
                    visible: row.isContainManagementAction("rdp")
                    source: "qrc:/images/rdp_icon.png"
                    pressedSource: "qrc:/images/rdp_clicked_icon.png"
                    toolTipText: qsTr("Remote Desktop")
                    onClicked: row.openRDP()
                }
                ImageButton {
                    objectName: "orvexConnectButton"
                    visible: row.isContainManagementAction("orvexconnect")
                    source: "qrc:/images/orvex_remote_icon.png"
                    pressedSource: "qrc:/images/orvex_remote_clicked_icon.png"
                    toolTipText: qsTr("Orvex Remote")
                    onClicked: row.openOrvexConnect()
                }
                ImageButton {
                    objectName: "systemTerminalButton"
                    visible: row.isContainManagementAction("system_terminal")
                    source: "qrc:/images/terminal_icon.png"
                    pressedSource: "qrc:/images/terminal_clicked_icon.png"
                    toolTipText: row.isWindows() ? qsTr("CLI (as System)") : qsTr("Terminal as Root")
                    onClicked: row.openSystemTerminal()
                }
                ImageButton {
                    objectName: "terminalButton"
                    visible: row.isContainManagementAction("terminal")
                    source: "qrc:/images/terminal_icon.png"
                    pressedSource: "qrc:/images/terminal_clicked_icon.png"
                    toolTipText: row.isWindows() ? qsTr("CLI (as User)") : qsTr("Terminal")
                    onClicked: row.openTerminal()
                }
                ImageButton {
                    objectName: "systemPowershellButton"
                    visible: row.isWindows() && row.isContainManagementAction("system_terminal")
                    source: "qrc:/images/terminal_icon.png"
                    pressedSource: "qrc:/images/terminal_clicked_icon.png"
                    toolTipText: qsTr("PowerShell (as System)")
                    onClicked: row.openSystemPowershell()
                }
                ImageButton {
                    objectName: "powershellButton"
                    visible: row.isWindows() && row.isContainManagementAction("terminal")
                    source: "qrc:/images/terminal_icon.png"
                    pressedSource: "qrc:/images/terminal_clicked_icon.png"
                    toolTipText: qsTr("PowerShell (as User)")
                    onClicked: row.openPowershell()
                }
                ImageButton {
                    objectName: "teamViewerButton"
                    visible: row.isContainManagementAction("teamviewer")
                    source: "qrc:/images/teamviewer_icon.png"
                    pressedSource: "qrc:/images/teamviewer_clicked_icon.png"
                    toolTipText: qsTr("TeamViewer")
                    onClicked: row.openTeamViewer()
                }
                ImageButton {
                    objectName: "splashtopButton"
                    visible: row.isContainManagementAction("splashtop")
                    source: "qrc:/images/splashtop_icon.png"
                    pressedSource: "qrc:/images/splashtop_clicked_icon.png"
                    toolTipText: qsTr("Splashtop")
                    onClicked: row.openSplashtop()
                }
                ImageButton {
                    objectName: "openInOrvexButton"
                    visible: row.showsWebDashboard
                    source: "qrc:/images/external_link_icon.png"
                    pressedSource: "qrc:/images/external_link_clicked_icon.png"
                    toolTipText: qsTr("Open in Orvex")
                    onClicked: row.openInOrvex()
                }
            }
        }
    }

    Menu {
        id: chooserMenu
        objectName: "chooserMenu"

        component ChooserItem: MenuItem {
            property string appAction
            visible: row.isContainManagementAction(appAction)
            height: visible ? 40 : 0
            icon.width: 20
            icon.height: 20
            icon.color: "#337AB7"
        }

        MenuItem {
            text: qsTr("Please select an application:")
            enabled: false
            height: 40
        }
        MenuSeparator {}
        ChooserItem {
            objectName: "chooseRdp"
            appAction: "rdp"
            text: qsTr("Remote Desktop")
            icon.source: "qrc:/images/rdp_icon.png"
            onTriggered: row.openRDP()
        }
        ChooserItem {
            objectName: "chooseTeamViewer"
            appAction: "teamviewer"
            text: qsTr("TeamViewer")
            icon.source: "qrc:/images/teamviewer_icon.png"
            onTriggered: row.openTeamViewer()
        }
        ChooserItem {
            objectName: "chooseSplashtop"
            appAction: "splashtop"
            text: qsTr("SplashTop")
            icon.source: "qrc:/images/splashtop_icon.png"
            onTriggered: row.openSplashtop()
        }
        ChooserItem {
            objectName: "chooseOrvexConnect"
            appAction: "orvexconnect"
            text: qsTr("Orvex Remote")
            icon.source: "qrc:/images/orvex_remote_icon.png"
            onTriggered: row.openOrvexConnect()
        }
    }
}
