import QtQuick 2.12
import QtQuick.Window 2.12

Window {
    id: mainWindow
    title: qsTr("Orvex Desktop")
    width: 640
    height: 480
    visible: false

    Connections {
        target: dashboard
        function onShowMainWindow() { mainWindow.show(); mainWindow.raise(); mainWindow.requestActivate() }
        function onCloseAll() { mainWindow.hide() }
    }
}
