import QtQuick 2.15
import QtQuick.Controls 2.2
import QtQuick.Window 2.2
import com.orvexhub.orvexdesktop 1.0

// The Remote Desktop dialog: credential, gateway and the two options of one connection.
Window {
    id: rdpWindow
    objectName: "rdpWindow"
    title: qsTr("Remote Desktop")
    flags: Qt.Dialog
    // Modal to the main window only: a request that never ends must not lock the sign-in
    // window too.
    modality: Qt.WindowModal
    color: "#FAFBFD"

    // The device the dialog connects to.
    property int nodeId: 0
    readonly property bool isEndUser: dashboard ? dashboard.isEndUser : false
    readonly property bool isRequesting: rdpWindowObject ? rdpWindowObject.isRDPRequesting : false

    readonly property int fixedHeight: isEndUser ? 210 : 340
    width: 600
    height: fixedHeight
    minimumWidth: 600
    maximumWidth: 600
    minimumHeight: fixedHeight
    maximumHeight: fixedHeight

    readonly property var gateways: [
        { value: "auto", title: qsTr("Auto") },
        { value: "us-west-2", title: qsTr("Oregon, USA") },
        { value: "us-east-2", title: qsTr("Ohio, USA") },
        { value: "eu-west-2", title: qsTr("London, UK") },
        { value: "eu-central-1", title: qsTr("Frankfurt, Germany") },
        { value: "ap-southeast-2", title: qsTr("Sydney, Australia") }
    ]

    function connect() {
        // An end user has no credential choice and no administrative session.
        var credential = isEndUser ? 0 : credentialCombo.currentIndex
        var administrative = isEndUser ? false : adminCheckBox.checked
        rdpWindowObject.connectRDP(credential, administrative, gateways[gatewayCombo.currentIndex].value,
                                   autoConfigCheckBox.checked)
    }

    // Whatever way the dialog goes, its running request, or the file it brings, opens
    // nothing afterwards.
    onClosing: {
        if (rdpWindowObject)
            rdpWindowObject.cancelRDP()
    }

    Connections {
        target: rdpWindowObject
        // The controller hears of it from the launcher itself; the dialog only must not
        // stay over the sign-in window.
        function onShowLogin() {
            rdpWindow.close()
        }
        function onShowRDP() {
            dashboard.showRDP(rdpWindow.nodeId)
        }
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: rdpWindow.close()
    }

    component FieldLabel: Label {
        font.pixelSize: 14
        font.bold: true
        color: "#616264"
        x: rdpWindow.width * 0.05
        width: rdpWindow.width * 0.3
        verticalAlignment: Text.AlignVCenter
        height: 36
    }

    component FieldCombo: ComboBox {
        x: rdpWindow.width * 0.35
        width: rdpWindow.width * 0.6
        height: 36
        font.pixelSize: 14
        enabled: !rdpWindow.isRequesting
        background: Rectangle {
            color: "white"
            radius: 3
            border.color: "#E1E2E4"
        }
    }

    component OptionCheckBox: CheckBox {
        x: rdpWindow.width * 0.35
        enabled: !rdpWindow.isRequesting
        font.pixelSize: 14
        contentItem: Text {
            text: parent.text
            font: parent.font
            color: "#616264"
            verticalAlignment: Text.AlignVCenter
            leftPadding: parent.indicator.width + parent.spacing
        }
    }

    FieldLabel {
        objectName: "credentialLabel"
        text: qsTr("Credential")
        y: credentialCombo.y
        visible: !rdpWindow.isEndUser
    }
    FieldCombo {
        id: credentialCombo
        objectName: "credentialCombo"
        y: 30
        visible: !rdpWindow.isEndUser
        model: rdpWindowObject ? rdpWindowObject.credentialListModel : null
        textRole: "displayName"
        currentIndex: rdpWindowObject ? rdpWindowObject.selectedCredential : 0
        Accessible.name: qsTr("Credential")
    }
    OptionCheckBox {
        id: adminCheckBox
        objectName: "adminCheckBox"
        text: qsTr("Administrative session")
        y: credentialCombo.y + credentialCombo.height + 20
        visible: !rdpWindow.isEndUser
        checked: false
    }

    FieldLabel {
        objectName: "gatewayLabel"
        text: qsTr("Gateway")
        y: gatewayCombo.y
    }
    FieldCombo {
        id: gatewayCombo
        objectName: "gatewayCombo"
        y: rdpWindow.isEndUser ? 30 : adminCheckBox.y + adminCheckBox.height + 20
        model: rdpWindow.gateways.map(function(gateway) { return gateway.title })
        currentIndex: 0
        Accessible.name: qsTr("Gateway")
    }
    OptionCheckBox {
        id: autoConfigCheckBox
        objectName: "autoConfigCheckBox"
        text: qsTr("Configure Automatically")
        y: gatewayCombo.y + gatewayCombo.height + 20
        checked: true
    }

    Rectangle {
        id: separator
        objectName: "separator"
        width: parent.width
        height: 1
        color: "#E1E2E4"
        y: autoConfigCheckBox.y + autoConfigCheckBox.height + 20
    }

    Button {
        id: connectButton
        objectName: "connectButton"
        text: qsTr("Connect")
        width: 80
        height: 30
        anchors.right: closeButton.left
        anchors.rightMargin: 20
        y: closeButton.y
        enabled: !rdpWindow.isRequesting
        onClicked: rdpWindow.connect()
        contentItem: Text {
            text: connectButton.text
            color: "white"
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: connectButton.pressed ? "#2B679B" : "#337AB7"
            opacity: connectButton.enabled ? 1 : 0.5
            radius: 3
        }
    }

    Rectangle {
        objectName: "busyOverlay"
        anchors.fill: parent
        color: "black"
        opacity: 0.15
        visible: rdpWindow.isRequesting
    }
    BusyIndicator {
        objectName: "busyIndicator"
        width: 40
        height: 40
        anchors.centerIn: parent
        running: rdpWindow.isRequesting
        visible: running
    }

    // Above the overlay: closing stays possible while a request runs, and gives it up.
    Button {
        id: closeButton
        objectName: "closeButton"
        text: qsTr("Close")
        width: 80
        height: 30
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: separator.y + 20
        z: 1
        onClicked: rdpWindow.close()
        contentItem: Text {
            text: closeButton.text
            color: "#616264"
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: "white"
            border.color: "#E1E2E4"
            radius: 3
        }
    }
}
