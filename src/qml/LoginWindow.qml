import QtQuick 2.0
import QtQuick.Window 2.2

// The sign-in window; its content comes with the sign-in controller's scene.
Window {
    title: qsTr("Authorization")
    width: 400
    height: 500
    color: "#30404f"
}
