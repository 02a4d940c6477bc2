import QtQuick 2.0
import QtQuick.Controls 2.2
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

    // Every showing starts neither busy nor with the error of an earlier attempt.
    onVisibleChanged: {
        if (visible && loginObject) {
            loginObject.setIsLoading(false)
            loginObject.setErrorMessage("")
        }
    }

    function showSelectedEnvironment() {
        if (loginObject)
            envComboBox.currentIndex = loginObject.selectedEnvIndex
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

        // The hidden target over the logo; five quick clicks switch QA mode.
        Button {
            id: qaTarget
            objectName: "qaTarget"
            x: logo.x + logo.width * 0.117
            y: logo.y
            width: logo.height * 0.43
            height: width
            focusPolicy: Qt.NoFocus
            background: Item {}
            contentItem: Item {}
            onClicked: loginObject.qaModeClicked()
            // Quick clicks pair up into double clicks, whose second click a button
            // reports only as doubleClicked; every one of them counts.
            onDoubleClicked: loginObject.qaModeClicked()
        }

        ComboBox {
            id: envComboBox
            objectName: "envComboBox"
            anchors.top: logo.bottom
            anchors.topMargin: 35
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.8
            height: 45
            model: loginObject ? loginObject.envModel : null
            textRole: "displayName"
            currentIndex: loginObject ? loginObject.selectedEnvIndex : 0
            background: Rectangle {
                color: "#E1E2E4"
                radius: 3
            }
            // Only the user's choices reach the controller: a replaced model makes the
            // combo box reset its index itself, which must not move the session.
            onActivated: loginObject.environmentSelected(index)
            onModelChanged: showSelectedEnvironment()
            onCountChanged: showSelectedEnvironment()
        }

        Button {
            id: signInButton
            objectName: "signInButton"
            anchors.top: envComboBox.bottom
            anchors.topMargin: 30
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.8
            height: 45
            text: qsTr("Sign In")
            background: Rectangle {
                color: signInButton.pressed ? "#2B679B" : "#337AB7"
                radius: 3
            }
            contentItem: Text {
                text: signInButton.text
                font.bold: true
                font.pixelSize: 16
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            onClicked: loginObject.signIn()
        }

        Label {
            id: errorLabel
            objectName: "errorLabel"
            anchors.top: signInButton.bottom
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.8
            text: loginObject ? loginObject.errorMessage : ""
            visible: text !== ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: "#D53948"
        }

        BusyIndicator {
            id: busyIndicator
            objectName: "busyIndicator"
            anchors.top: signInButton.bottom
            anchors.topMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            running: loginObject ? loginObject.isLoading : false
        }
    }
}
