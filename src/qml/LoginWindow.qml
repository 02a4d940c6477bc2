import QtQuick 2.0
import QtQuick.Window 2.2
import com.orvexhub.orvexdesktop 1.0

Window {
    id: loginWindow
    objectName: "loginWindow"
    // The controller goes before the engine at the end of the run; the bindings then fall
    // back to their defaults instead of failing.
    width: loginObject ? loginObject.windowWidth : 0
    height: loginObject ? loginObject.windowHeight : 0
    minimumWidth: loginObject ? loginObject.windowWidth : 0
    maximumWidth: loginObject ? loginObject.windowWidth : 0
    minimumHeight: loginObject ? loginObject.windowHeight : 0
    maximumHeight: loginObject ? loginObject.windowHeight : 0
    color: "#30404f"
    title: qsTr("Authorization")

    property var addCustomEnvDialog: null
    // The controls exist (they are made once the window is first shown).
    readonly property bool isContentReady: content.status === Loader.Ready

    // Every showing starts neither busy nor with the error of an earlier attempt.
    onVisibleChanged: {
        if (visible && loginObject) {
            loginObject.setIsLoading(false)
            loginObject.setErrorMessage("")
        }
        if (visible && content.source == "")
            Qt.callLater(function() {
                content.setSource("qrc:/controls/LoginWindowContent.qml", { "logo": logo })
            })
    }

    function showSelectedEnvironment() {
        if (content.item)
            content.item.showSelectedEnvironment()
    }

    function openAddCustomEnvDialog() {
        var component = Qt.createComponent("qrc:/AddCustomEnvWindow.qml")
        if (component.status !== Component.Ready) {
            console.warn("AddCustomEnvWindow unavailable:", component.errorString())
            showSelectedEnvironment()
            return
        }
        var dialog = component.createObject(loginWindow)
        addCustomEnvDialog = dialog
        dialog.visibleChanged.connect(function() {
            if (dialog.visible)
                return
            // Off the add row after a cancel, onto the new row after an add.
            showSelectedEnvironment()
            if (addCustomEnvDialog === dialog)
                addCustomEnvDialog = null
            dialog.destroy()
        })
        dialog.show()
    }

    Connections {
        target: loginObject
        function onAddCustomEnvSelected() { openAddCustomEnvDialog() }
        function onSelectedEnvIndexChanged() { showSelectedEnvironment() }
    }

    Rectangle {
        id: panel
        objectName: "panel"
        anchors.centerIn: parent
        width: parent.width * 0.8
        height: 35 + logo.height + 35 + 45 + 30 + 45 + 60
        color: "#FFFFFF"
        radius: 5

        Image {
            id: logo
            objectName: "logo"
            source: "qrc:/images/talvoria_logo.png"
            anchors.top: parent.top
            anchors.topMargin: 35
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.75
            height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        // What a start waits for is the window on the screen: the panel and the logo are
        // drawn with its first frame, and the controls, with Qt Quick Controls behind them,
        // are made at the next turn of the event loop, once the window has been mapped.
        Loader {
            id: content
            objectName: "loginWindowContent"
            anchors.fill: parent
        }
    }
}
