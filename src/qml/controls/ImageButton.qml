import QtQuick 2.15
import QtQuick.Controls 2.5

// An icon-only button: its image, another one while pressed, and the tooltip text that
// also names it for screen readers.
AbstractButton {
    id: control
    property url source
    property url pressedSource
    property string toolTipText

    implicitWidth: 20
    implicitHeight: 20
    padding: 0
    hoverEnabled: true
    // The row and bar buttons stay out of the Tab chain; the lists carry the keyboard.
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.Button
    Accessible.name: toolTipText

    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 500

    contentItem: Image {
        objectName: control.objectName ? control.objectName + "Image" : ""
        source: control.pressed && control.pressedSource.toString() !== "" ? control.pressedSource : control.source
        fillMode: Image.PreserveAspectFit
        sourceSize.width: control.width
        sourceSize.height: control.height
    }
    background: Item {}
}
