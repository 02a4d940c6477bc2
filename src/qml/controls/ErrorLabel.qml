import QtQuick 2.15
import QtQuick.Controls 2.2

// The text of a failed load, centred in its area.
Label {
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    font.pixelSize: 14
    color: "#616264"
}
