import QtQuick 2.0
import QtQuick.Controls 2.5
import QtQuick.Window 2.2
import com.orvexhub.orvexdesktop 1.0

Popup {
    id: aboutPopup
    width: 400
    height: 280
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    margins: 0
    padding: 0

    Label {
        id: title
        text: "Orvex Desktop Companion"
        font.pixelSize: 22
        color: "#30404f"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 48 + 60
    }

    Label {
        text: qsTr("App Version") + " " + Qt.application.version
        font.pixelSize: 14
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
    }

    onClosed: {
        dashboard.aboutClosed()
        aboutPopup.destroy()
    }
}
