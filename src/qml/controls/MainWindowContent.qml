import QtQuick 2.15
import QtQuick.Controls 2.5
import com.orvexhub.orvexdesktop 1.0

// The main window's controls and lists, made when the window is first shown (main.qml).
Item {
    id: mainContent

    readonly property alias organizationListView: organizationListView
    readonly property alias deviceListView: deviceListView
    readonly property alias searchField: searchField
    readonly property alias actionMenu: actionMenu
    readonly property alias topBar: topBar
    readonly property Item overlay: Overlay.overlay

    OrganizationListModel {
        id: organizationModel
        list: organizationList
    }

    // Organization selection, by click or key.
    function selectOrganization(row, orgId) {
        organizationListView.forceActiveFocus()
        organizationListView.currentIndex = row
        dashboard.selectedOrgIndex = row
        dashboard.selectedOrgId = orgId
        dashboard.requestDevicesByOrg()
    }

    function stepOrganization(step) {
        var count = organizationListView.count
        if (count === 0)
            return
        var row = (dashboard.selectedOrgIndex + step + count) % count
        dashboard.selectedOrgIndex = row
        organizationListView.currentIndex = row
        var item = organizationListView.currentItem
        dashboard.selectedOrgId = item ? item.orgId : 0
        dashboard.requestDevicesByOrg()
    }

    // The action menu of the extended layout, over the device list.
    function showMenu(isRequestData) {
        console.log("show manage actions")
        var row = deviceListView.currentItem
        if (!row)
            return
        var windows = row.isWindows()
        rdpItem.visible = row.isContainManagementAction("rdp")
        systemTerminalItem.visible = row.isContainManagementAction("system_terminal")
        systemTerminalItem.text = windows ? qsTr("CLI (as System)") : qsTr("Terminal as Root")
        terminalItem.visible = row.isContainManagementAction("terminal")
        terminalItem.text = windows ? qsTr("CLI (as User)") : qsTr("Terminal")
        systemPowershellItem.visible = windows && row.isContainManagementAction("system_terminal")
        powershellItem.visible = windows && row.isContainManagementAction("terminal")
        teamViewerItem.visible = row.isContainManagementAction("teamviewer")
        splashtopItem.visible = row.isContainManagementAction("splashtop")
        orvexConnectItem.visible = row.isContainManagementAction("orvexconnect")
        actionMenu.width = windows && row.isContainManagementAction("terminal") ? 250 : 180
        actionFrame.visible = true
        actionMenu.open()
        dashboard.setSelectedDeviceId(row.getNodeId())
        if (isRequestData)
            dashboard.requestDeviceManagementOptions()
    }

    function hideMenu() {
        actionFrame.visible = false
        actionMenu.close()
        actionMenu.rowIndex = -1
    }

    Connections {
        target: dashboard

        function onManagementActionsUpdated() {
            console.log("onManagementActionsUpdated", actionFrame.visible)
            if (!dashboard.isSmallMode && actionFrame.visible)
                showMenu(false)
        }

        function onSearchStringChanged() {
            searchField.text = dashboard.searchString
        }
    }

    Connections {
        target: organizationList

        function onDataLoaded() {
            organizationListView.model = 0
            organizationListView.model = organizationModel
            // The rebuilt view starts at its first row; the selection stays where it was.
            organizationListView.currentIndex = dashboard.selectedOrgIndex
        }
    }

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 2
    }

    Item {
        id: organizationColumn
        objectName: "organizationColumn"
        anchors.left: parent.left
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: dashboard.isSmallMode ? 0 : mainContent.width * 0.45
        clip: true
        visible: width > 0

        ListView {
            id: organizationListView
            objectName: "organizationListView"
            anchors.fill: parent
            anchors.topMargin: 6
            model: organizationModel
            currentIndex: dashboard.selectedOrgIndex
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            KeyNavigation.tab: searchField
            KeyNavigation.backtab: deviceListView
            ScrollBar.vertical: ScrollBar {}

            delegate: OrganizationListDelegate {
                onClicked: {
                    if (index !== dashboard.selectedOrgIndex || dashboard.searchString !== "")
                        mainContent.selectOrganization(index, orgId)
                    else
                        organizationListView.forceActiveFocus()
                }
            }

            onCurrentItemChanged: console.debug("Organization onCurrentItemChanged = " + currentIndex)

            Keys.onDownPressed: mainContent.stepOrganization(1)
            Keys.onUpPressed: mainContent.stepOrganization(-1)
        }

        BusyIndicator {
            objectName: "organizationBusyIndicator"
            width: 50
            height: 50
            anchors.centerIn: parent
            running: organizationList.isLoading
            visible: running
        }

        ErrorLabel {
            objectName: "organizationErrorLabel"
            width: parent.width - 10
            anchors.centerIn: parent
            text: organizationList.errorMessage
            visible: text !== "" && !dashboard.isSmallMode
        }

        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: "#E1E2E4"
        }
    }

    Item {
        id: deviceArea
        objectName: "deviceArea"
        anchors.left: organizationColumn.right
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom

        TextField {
            id: searchField
            objectName: "searchField"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 6
            height: 36
            font.pixelSize: 14
            placeholderText: qsTr("Search")
            rightPadding: clearButton.width + countLabel.width + 24
            selectByMouse: true
            // The context menu takes the focus when it opens; "Copy" and "Cut" need the
            // selection still there.
            persistentSelection: true
            text: dashboard.searchString
            KeyNavigation.tab: deviceListView
            KeyNavigation.backtab: dashboard.isSmallMode ? deviceListView : organizationListView
            Accessible.name: qsTr("Search")

            onTextChanged: {
                dashboard.makeSearch(text)
                deviceListView.currentIndex = -1
            }

            Label {
                id: countLabel
                objectName: "searchResultCount"
                anchors.right: clearButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: dashboard.searchResultCount
                color: "#616264"
                font.pixelSize: 14
                visible: searchField.text !== ""
            }

            ImageButton {
                id: clearButton
                objectName: "clearSearchButton"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: "qrc:/images/clear_icon.png"
                toolTipText: qsTr("Clear search")
                visible: searchField.text !== ""
                onClicked: {
                    searchField.text = ""
                    searchField.forceActiveFocus()
                }
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                cursorShape: Qt.IBeamCursor
                onClicked: searchContextMenu.popup()
            }

            Menu {
                id: searchContextMenu
                objectName: "searchContextMenu"
                MenuItem {
                    objectName: "copyItem"
                    text: qsTr("Copy")
                    enabled: searchField.selectedText !== ""
                    onTriggered: searchField.copy()
                }
                MenuItem {
                    objectName: "cutItem"
                    text: qsTr("Cut")
                    enabled: searchField.selectedText !== ""
                    onTriggered: searchField.cut()
                }
                MenuItem {
                    objectName: "pasteItem"
                    text: qsTr("Paste")
                    enabled: searchField.canPaste
                    onTriggered: searchField.paste()
                }
            }
        }

        ListView {
            id: deviceListView
            objectName: "deviceListView"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: searchField.bottom
            anchors.topMargin: 6
            anchors.bottom: parent.bottom
            clip: true
            visible: dashboard.errorMessage === ""
            model: dashboard.filterList
            currentIndex: -1
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            highlightMoveDuration: 0
            KeyNavigation.tab: dashboard.isSmallMode ? searchField : organizationListView
            KeyNavigation.backtab: searchField
            ScrollBar.vertical: ScrollBar {}

            // Read by the rows.
            readonly property var menuHost: actionFrame

            delegate: DeviceListDelegate {}

            onActiveFocusChanged: {
                if (activeFocus && currentIndex === -1 && count > 0)
                    currentIndex = 0
            }
            Keys.onReturnPressed: {
                if (currentItem)
                    currentItem.openDefaultRemoteApp()
            }
            Keys.onEnterPressed: {
                if (currentItem)
                    currentItem.openDefaultRemoteApp()
            }
        }

        Item {
            id: actionFrame
            objectName: "actionFrame"
            anchors.fill: deviceListView
            visible: false

            readonly property bool isMenuShown: visible && actionMenu.opened
            property alias rowIndex: actionMenu.rowIndex

            function showMenu(isRequestData) { mainContent.showMenu(isRequestData) }
            function hideMenu() { mainContent.hideMenu() }
            function placeMenu(right, top) {
                actionMenu.x = right - actionMenu.width
                actionMenu.y = top
            }

            Menu {
                id: actionMenu
                objectName: "actionMenu"
                property int rowIndex: -1
                width: 180
                background: Rectangle {
                    implicitWidth: 180
                    color: "white"
                    border.color: "#E1E2E4"
                }
                onClosed: {
                    actionFrame.visible = false
                    rowIndex = -1
                }

                ManageMenuItem {
                    id: rdpItem
                    objectName: "rdpItem"
                    order: 0
                    text: qsTr("Remote Desktop")
                    iconName: "qrc:/images/rdp_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    id: systemTerminalItem
                    objectName: "systemTerminalItem"
                    order: 1
                    text: qsTr("Terminal as Root")
                    iconName: "qrc:/images/terminal_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    id: terminalItem
                    objectName: "terminalItem"
                    order: 2
                    text: qsTr("Terminal")
                    iconName: "qrc:/images/terminal_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    id: systemPowershellItem
                    objectName: "systemPowershellItem"
                    order: 3
                    text: qsTr("PowerShell (as System)")
                    iconName: "qrc:/images/terminal_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    id: powershellItem
                    objectName: "powershellItem"
                    order: 4
                    text: qsTr("PowerShell (as User)")
                    iconName: "qrc:/images/terminal_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    id: teamViewerItem
                    objectName: "teamViewerItem"
                    order: 5
                    text: qsTr("TeamViewer")
                    iconName: "qrc:/images/teamviewer_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    id: splashtopItem
                    objectName: "splashtopItem"
                    order: 6
                    text: qsTr("Splashtop")
                    iconName: "qrc:/images/splashtop_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    id: orvexConnectItem
                    objectName: "orvexConnectItem"
                    order: 7
                    text: qsTr("Orvex Remote")
                    iconName: "qrc:/images/orvex_remote_icon.png"
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
                ManageMenuItem {
                    objectName: "openInOrvexItem"
                    order: 8
                    text: qsTr("Open in Orvex")
                    iconName: "qrc:/images/external_link_icon.png"
                    visible: !dashboard.isEndUser
                    deviceList: deviceListView
                    menuHost: actionFrame
                }
            }
        }

        BusyIndicator {
            objectName: "deviceBusyIndicator"
            width: 50
            height: 50
            anchors.centerIn: deviceListView
            running: dashboard.isLoading
            visible: running
        }

        // The label is centred in the list's area on its own; the buttons go under it.
        ErrorLabel {
            id: deviceErrorLabel
            objectName: "deviceErrorLabel"
            anchors.centerIn: deviceListView
            width: deviceListView.width - 10
            text: dashboard.errorMessage
            visible: text !== "" && !dashboard.isLoading
        }

        Column {
            anchors.top: deviceErrorLabel.bottom
            anchors.topMargin: 16
            width: deviceListView.width - 10
            anchors.horizontalCenter: deviceListView.horizontalCenter
            spacing: 16

            Button {
                objectName: "signInButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Sign In")
                visible: dashboard.isSignInButtonVisible && !dashboard.isLoading
                onClicked: dashboard.showLogin()
            }
            Button {
                objectName: "reloadButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Reload")
                visible: !dashboard.isSignInButtonVisible && dashboard.errorMessage !== "" && !dashboard.isLoading
                onClicked: dashboard.reload()
            }
        }
    }

    Rectangle {
        id: signOutOverlay
        objectName: "signOutOverlay"
        anchors.fill: parent
        color: "#616264"
        opacity: 0.3
        visible: dashboard.isSigningOut
        z: 10
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
        }
    }
    BusyIndicator {
        objectName: "signOutBusyIndicator"
        anchors.centerIn: parent
        width: 50
        height: 50
        running: dashboard.isSigningOut
        visible: running
        z: 11
    }
}
