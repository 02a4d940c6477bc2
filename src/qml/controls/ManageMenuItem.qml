import QtQuick 2.15
import QtQuick.Controls 2.5

// One entry of the extended layout's action menu; `order` names the action of the current
// device row that it starts.
MenuItem {
    id: item
    property url iconName
    property int order: -1
    // The device list whose current row the entry acts on, and the scene that hides the menu.
    property var deviceList: null
    property var menuHost: null

    visible: false
    height: visible ? 44 : 0
    font.pixelSize: 14
    icon.source: iconName
    icon.width: 20
    icon.height: 20
    icon.color: "#337AB7"

    onTriggered: {
        if (deviceList)
            deviceList.forceActiveFocus()
        var row = deviceList ? deviceList.currentItem : null
        if (row) {
            switch (order) {
            case 0: row.openRDP(); break
            case 1: row.openSystemTerminal(); break
            case 2: row.openTerminal(); break
            case 3: row.openSystemPowershell(); break
            case 4: row.openPowershell(); break
            case 5: row.openTeamViewer(); break
            case 6: row.openSplashtop(); break
            case 7: row.openOrvexConnect(); break
            case 8: row.openInOrvex(); break
            }
        }
        if (menuHost)
            menuHost.hideMenu()
    }
}
