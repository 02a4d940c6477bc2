import QtQuick 2.15
import QtQuick.Controls 2.2
import QtQuick.Window 2.2
import com.orvexhub.orvexdesktop 1.0

// The update check, its result and the download of a new version.
Window {
    id: updateWindow
    objectName: "updateWindow"
    title: qsTr("Checking for Updates")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: "white"

    property string spinnerMessage: ""
    property string upToDateMessage: ""
    property string newVersionAvailableMessage: ""
    // 0 checking, 1 up to date or downloaded, 2 new version available, 3 downloading.
    property int stateId: 0
    property int percentValue: 0

    readonly property real contentWidth: {
        switch (stateId) {
        case 0: return busyIndicator.width + 15 + messageLabel.implicitWidth
        case 1: return busyIndicator.width + 15 + statusLabel.implicitWidth
        case 2: return statusLabel.implicitWidth
        default: return percentLabel.width + 15 + messageLabel.implicitWidth
        }
    }
    readonly property real fixedWidth: Math.ceil(contentWidth + 80)
    readonly property real fixedHeight: Math.ceil(footerBottom + 30)
    readonly property real footerBottom: stateId === 3 ? cancelButton.y + cancelButton.height
                                                       : versionLabel.y + versionLabel.height

    width: fixedWidth
    height: fixedHeight
    minimumWidth: fixedWidth
    maximumWidth: fixedWidth
    minimumHeight: fixedHeight
    maximumHeight: fixedHeight

    // However the window goes (its close button, "Cancel", Escape, the scene), the check
    // ends with it, so that the next one starts afresh.
    onVisibleChanged: {
        if (!visible && dashboard)
            dashboard.checkForUpdatesSpinnerClosed()
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: updateWindow.close()
    }

    Item {
        id: content
        objectName: "content"
        x: 40
        y: 30
        width: updateWindow.contentWidth
        height: 40

        BusyIndicator {
            id: busyIndicator
            objectName: "busyIndicator"
            width: 40
            height: 40
            running: updateWindow.stateId === 0
            visible: updateWindow.stateId === 0
        }
        Label {
            id: percentLabel
            objectName: "percentLabel"
            width: 40
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: updateWindow.percentValue + "%"
            font.pixelSize: 14
            font.bold: true
            color: "#30404f"
            visible: updateWindow.stateId === 3
        }
        Label {
            id: messageLabel
            objectName: "messageLabel"
            x: 40 + 15
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: updateWindow.spinnerMessage
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: "#30404f"
            visible: updateWindow.stateId === 0 || updateWindow.stateId === 3
        }
        Image {
            id: statusImage
            objectName: "statusImage"
            source: "qrc:/images/check-circle-solid.png"
            width: 35
            height: 35
            sourceSize.width: 35
            sourceSize.height: 35
            anchors.verticalCenter: parent.verticalCenter
            visible: updateWindow.stateId === 1
        }
        Label {
            id: statusLabel
            objectName: "statusLabel"
            x: updateWindow.stateId === 1 ? 35 + 22.5 : 0
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: updateWindow.stateId === 1 ? updateWindow.upToDateMessage : updateWindow.newVersionAvailableMessage
            font.pixelSize: 14
            font.bold: true
            color: "#30404f"
            visible: updateWindow.stateId === 1 || updateWindow.stateId === 2
        }
    }

    Button {
        id: downloadButton
        objectName: "downloadButton"
        text: qsTr("Download Now")
        width: updateWindow.width / 2
        height: 45
        anchors.horizontalCenter: parent.horizontalCenter
        y: content.y + content.height + 15
        visible: updateWindow.stateId === 2
        onClicked: {
            console.log("Download Now clicked")
            dashboard.downloadUpdate()
        }
        contentItem: Text {
            text: downloadButton.text
            color: "white"
            font.pixelSize: 16
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: downloadButton.pressed ? "#2B679B" : "#337AB7"
            radius: 3
        }
    }

    ProgressBar {
        id: progressBar
        objectName: "progressBar"
        from: 0
        to: 100
        value: updateWindow.percentValue
        width: updateWindow.width - 40
        height: 6
        x: 20
        y: content.y + content.height + 15
        visible: updateWindow.stateId === 3
        background: Rectangle {
            implicitHeight: 6
            color: "#E1E2E4"
            radius: 3
        }
        contentItem: Item {
            Rectangle {
                objectName: "progressFill"
                width: progressBar.visualPosition * parent.width
                height: parent.height
                radius: 3
                color: "#2B679B"
            }
        }
    }

    Button {
        id: cancelButton
        objectName: "cancelButton"
        text: qsTr("Cancel")
        width: 80
        height: 30
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: progressBar.y + progressBar.height + 15
        visible: updateWindow.stateId === 3
        onClicked: updateWindow.close()
        contentItem: Text {
            text: cancelButton.text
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

    Label {
        id: versionLabel
        objectName: "versionLabel"
        text: qsTr("App Version") + " " + Qt.application.version
        font.pixelSize: 12
        color: "#30404f"
        anchors.horizontalCenter: parent.horizontalCenter
        y: updateWindow.stateId === 2 ? downloadButton.y + downloadButton.height + 25 : content.y + content.height + 25
        visible: updateWindow.stateId !== 3
    }
}
