import QtQuick
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Desktop
import Velmora.L10n
import Velmora.Library

// A status a reader is busy with: its header (mark, label, count) over a sideways rail of 96 px cards. The rail
// follows a vertical mouse wheel too.
Column {
    id: row
    property string status
    property var items: []
    // The cards' meta line size: 9 for novel cards, 10 when the row holds a book.
    property int metaFontSize: 9
    property real sidePad: 20
    property Component card
    spacing: 10
    bottomPadding: 18
    Item {
        width: parent.width
        height: 32
        Accessible.role: Accessible.Heading
        Accessible.name: headerLabel.text
        Row {
            x: row.sidePad
            width: parent.width - 2 * row.sidePad
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            StatusShelfMark { statusKey: row.status; width: 11; anchors.verticalCenter: parent.verticalCenter }
            Text {
                id: headerLabel
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, parent.width - 11 - 16 - countText.implicitWidth)
                text: { AppLocalizations.of.localeName; return LibraryRules.statusLabel(row.status) }
                elide: Text.ElideRight
                font.family: AppTheme.serifFamily; font.pixelSize: 19
                color: AppColors.text
            }
            Text {
                id: countText
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: row.items.length
                font.family: AppTheme.monoFamily; font.pixelSize: 10
                color: AppColors.textMuted
            }
        }
    }
    ListView {
        id: rail
        width: parent.width
        height: ComponentRules.gridCaptionHeight(1, row.metaFontSize) + 144
        orientation: ListView.Horizontal
        spacing: 12
        leftMargin: row.sidePad
        rightMargin: row.sidePad
        model: row.items
        delegate: Loader {
            required property var modelData
            width: 96
            height: rail.height
            sourceComponent: row.card
            onLoaded: item.item = modelData
        }
        // Only a rail that overflows takes the wheel; otherwise the wheel scrolls the shelf.
        DesktopWheelScroll { flickable: rail; enabled: rail.contentWidth + rail.leftMargin + rail.rightMargin > rail.width }
        SideScrollDrag {}
    }
}
