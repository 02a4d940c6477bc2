import QtQuick 2.15
import QtQuick.Controls 2.5
import QtQuick.Window 2.2
import com.orvexhub.orvexdesktop 1.0

Popup {
    id: aboutPopup
    objectName: "aboutPopup"
    width: 400
    height: 280
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    margins: 0
    padding: 0

    Rectangle {
        id: bar
        objectName: "aboutTopBar"
        width: parent.width
        height: 48
        color: "#30404f"

        Image {
            objectName: "aboutAppIcon"
            source: "qrc:/images/app_icon.png"
            height: 24
            width: 24
            sourceSize.width: 24
            sourceSize.height: 24
            x: 16
            y: 14
        }
    }

    Label {
        id: title
        objectName: "aboutTitle"
        text: "Orvex Desktop Companion"
        font.pixelSize: 22
        color: "#30404f"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: bar.bottom
        anchors.topMargin: 60
    }

    Button {
        id: link
        objectName: "dashboardLink"
        flat: true
        text: dashboard ? dashboard.appEnvUrl() : ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: title.bottom
        anchors.topMargin: 10
        onClicked: dashboard.openOrvexDashboard()
        contentItem: Text {
            text: link.text
            font.pixelSize: 14
            color: link.pressed ? "#2B679B" : "#337AB7"
            horizontalAlignment: Text.AlignHCenter
        }
        background: Item {}
    }

    Label {
        objectName: "aboutNotice"
        text: qsTr("© OrvexHub. All rights reserved.")
        font.pixelSize: 16
        color: "#616264"
        horizontalAlignment: Text.AlignHCenter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: version.top
        anchors.bottomMargin: 5
    }

    Label {
        id: version
        objectName: "aboutVersion"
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
