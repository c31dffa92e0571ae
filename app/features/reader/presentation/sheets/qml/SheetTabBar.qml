import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Reader.Sheets

// The segmented tab bar: a track with a sliding thumb and equal cells of icon and label.
Item {
    id: bar
    property var c
    property var items: []          // [{ icon, label }]
    property int selectedIndex: 0
    property int duration: 180
    signal selected(int index)

    implicitHeight: 30
    readonly property int count: items.length

    // The track's inset: the thumb and the cells sit this far inside its outline.
    readonly property real inset: 3
    readonly property real cellWidth: count > 0 ? (width - 2 * inset) / count : width - 2 * inset

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: bar.c.surface
        border.width: 0.5
        border.color: bar.c.divider
    }
    Rectangle {
        id: thumb
        objectName: "tabThumb"
        width: bar.cellWidth
        height: bar.height - 2 * bar.inset
        y: bar.inset
        radius: 8
        color: bar.c.bg
        border.width: 0.5
        border.color: bar.c.border
        // The rule's position runs from -1 (start) to 1 (end).
        x: bar.inset + (SheetLayout.tabThumbX(bar.count, bar.selectedIndex) + 1) / 2 * (bar.width - 2 * bar.inset - width)
        Behavior on x { NumberAnimation { duration: bar.duration; easing.type: Easing.OutCubic } }
    }
    Row {
        anchors.fill: parent
        anchors.margins: bar.inset
        Repeater {
            model: bar.items
            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                width: bar.cellWidth
                height: bar.height - 2 * bar.inset
                property real t: index === bar.selectedIndex ? 1 : 0
                Behavior on t { NumberAnimation { duration: bar.duration; easing.type: Easing.OutCubic } }
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selected: index === bar.selectedIndex
                Row {
                    anchors.centerIn: parent
                    spacing: 5
                    AppIcon {
                        name: cell.modelData.icon
                        size: 14
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.tint(bar.c.textTertiary, Qt.rgba(bar.c.accent.r, bar.c.accent.g, bar.c.accent.b, cell.t))
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: cell.modelData.label
                        font.family: AppTheme.sansFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.tint(bar.c.textTertiary, Qt.rgba(bar.c.text.r, bar.c.text.g, bar.c.text.b, cell.t))
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.selected(cell.index)
                }
            }
        }
    }
}
