import QtQuick
import Velmora.Theme
import Velmora.Components

// A row that opens another sheet: icon, title (and a hint under it), an optional trailing value, a chevron.
Item {
    id: link
    property var c
    property string icon
    property string title
    property string hint
    property string value
    signal tapped()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(36, texts.implicitHeight + 12)
    Accessible.role: Accessible.Button
    Accessible.name: title

    AppIcon {
        id: lead
        name: link.icon
        size: 15
        color: link.c.accent
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: texts
        x: lead.width + 8
        width: link.width - x - trailing.width - 2 - chevron.width
        anchors.verticalCenter: parent.verticalCenter
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: link.title
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pointSize: 12.5 * 0.75 // 12.5 logical pixels
            color: link.c.text
        }
        Text {
            textFormat: Text.PlainText
            visible: link.hint !== ""
            width: parent.width
            text: link.hint
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            color: link.c.textTertiary
        }
    }
    Text {
        textFormat: Text.PlainText
        id: trailing
        text: link.value
        anchors.right: chevron.left
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        font.family: AppTheme.sansFamily
        font.pixelSize: 11
        color: link.c.textTertiary
    }
    AppIcon {
        id: chevron
        name: "chevron_right"
        size: 16
        color: link.c.textTertiary
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
    MouseArea {
        anchors.fill: parent
        onClicked: link.tapped()
    }
}
