import QtQuick 2.0
import QtQuick.Controls 2.2
import QtQuick.Window 2.2
import QtQuick.Layouts 1.2
import com.orvexhub.orvexdesktop 1.0

Window {
    id: addCustomEnvWindow
    objectName: "addCustomEnvWindow"
    flags: Qt.Dialog
    modality: Qt.WindowModal
    title: qsTr("Add custom environment")
    width: 300
    // Grows with a refusal text, within the dialog's limits.
    height: Math.min(200, 140 + (errorLabel.visible ? errorLabel.implicitHeight + errorLabel.Layout.topMargin : 0))
    minimumWidth: 300
    maximumWidth: 500
    minimumHeight: 140
    maximumHeight: 200

    onVisibleChanged: {
        if (visible) {
            envField.forceActiveFocus()
            envField.cursorPosition = 0
        } else if (loginObject) {
            loginObject.customEnvError = ""
        }
    }

    function add() {
        if (envField.text !== "")
            loginObject.customEnvironmentAdded(envField.text)
        if (loginObject.customEnvError === "")
            addCustomEnvWindow.hide()
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 30
        spacing: 0

        TextField {
            id: envField
            objectName: "envField"
            Layout.fillWidth: true
            text: loginObject ? loginObject.allowedDomainSuffixes[0] : ""
            selectByMouse: true
            background: Rectangle {
                color: "#E1E2E4"
                radius: 3
            }
            Keys.onEnterPressed: addCustomEnvWindow.add()
            Keys.onEscapePressed: addCustomEnvWindow.hide()
        }

        Label {
            id: errorLabel
            objectName: "errorLabel"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: loginObject ? loginObject.customEnvError : ""
            visible: text !== ""
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: "#D53948"
        }

        Item {
            id: buttonRow
            Layout.fillWidth: true
            Layout.topMargin: 22
            Layout.preferredHeight: 30

            Button {
                id: cancelButton
                objectName: "cancelButton"
                x: buttonRow.width * 0.1
                width: buttonRow.width * 0.35
                height: buttonRow.height
                text: qsTr("Cancel")
                background: Rectangle {
                    color: cancelButton.pressed ? "#2B679B" : "#337AB7"
                    radius: 3
                }
                contentItem: Text {
                    text: cancelButton.text
                    font.bold: true
                    font.pixelSize: 12
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: addCustomEnvWindow.hide()
            }

            Button {
                id: addButton
                objectName: "addButton"
                x: cancelButton.x + cancelButton.width + buttonRow.width * 0.1
                width: buttonRow.width * 0.35
                height: buttonRow.height
                text: qsTr("Add")
                background: Rectangle {
                    color: addButton.pressed ? "#2B679B" : "#337AB7"
                    radius: 3
                }
                contentItem: Text {
                    text: addButton.text
                    font.bold: true
                    font.pixelSize: 12
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: addCustomEnvWindow.add()
                Keys.onEscapePressed: addCustomEnvWindow.hide()
            }
        }
    }
}
