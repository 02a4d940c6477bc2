import QtQuick 2.0
import QtQuick.Controls 2.2
import com.orvexhub.orvexdesktop 1.0

// The sign-in window's controls over its panel, made once the window is on the screen
// (LoginWindow.qml); they are placed by the panel's logo.
Item {
    id: content

    // The logo of the panel, handed over when the controls are made.
    property Item logo: null

    function showSelectedEnvironment() {
        if (loginObject)
            envComboBox.currentIndex = loginObject.selectedEnvIndex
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
        y: logo.y + logo.height + 35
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
        y: envComboBox.y + envComboBox.height + 30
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
