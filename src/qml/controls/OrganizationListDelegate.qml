import QtQuick 2.15
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.2

// One organization row; the first row, "All", stands left of the organizations under it.
ItemDelegate {
    id: row
    objectName: "organizationRow" + index
    width: ListView.view ? ListView.view.width : implicitWidth
    height: 34
    padding: 0
    highlighted: dashboard && index === dashboard.selectedOrgIndex
    // The selected row of the focused column; not the button's checked state, which a
    // click would toggle.
    readonly property bool isChecked: highlighted && ListView.view && ListView.view.activeFocus
    focusPolicy: Qt.NoFocus

    // Read by the scene for the key and click rules.
    readonly property int orgId: model.id
    readonly property string orgName: model.name

    Accessible.name: orgName

    background: Rectangle {
        color: row.isChecked ? "#D6E4F0" : row.highlighted ? "#E9EFF5" : row.hovered ? "#F4F6F8" : "transparent"
    }

    contentItem: RowLayout {
        spacing: 8
        Image {
            objectName: "groupIcon"
            source: "qrc:/images/group_icon.png"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.leftMargin: index === 0 ? 16 : 32
            sourceSize.width: 20
            sourceSize.height: 20
        }
        Label {
            objectName: "organizationName"
            text: row.orgName
            font.pixelSize: 14
            color: "#616264"
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.rightMargin: 8
        }
    }
}
