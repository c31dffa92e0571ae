import QtQuick
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen

// The remote-position chip and the return chip, stacked above the bottom bar.
Item {
    id: chips
    property ReaderScreenController controller
    property real bottomLimit: 0
    // At the top of the screen (a search match low on the page), `topLimit` below its edge.
    property bool atTop: false
    property real topLimit: 0
    readonly property var colors: controller.colors

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: chips.atTop ? chips.topLimit : chips.height - height - chips.bottomLimit - 16
        spacing: 10
        Chip {
            objectName: "remoteChip"
            visible: chips.controller.places.remoteChipText.length > 0
            icon: "devices"
            text: chips.controller.places.remoteChipText
            hint: AppLocalizations.of.tr("readerRemoteProgressHint")
            onTapped: chips.controller.places.takeRemotePlace()
            onDismissed: chips.controller.places.dismissRemoteChip()
        }
        Chip {
            objectName: "returnChip"
            visible: chips.controller.places.returnChipText.length > 0
            icon: "undo"
            text: chips.controller.places.returnChipText
            onTapped: chips.controller.places.returnFromJump()
            onDismissed: chips.controller.places.dismissReturnChip()
        }
    }

    component Chip: Rectangle {
        id: chip
        property string icon
        property string text
        property string hint
        signal tapped()
        signal dismissed()
        width: Math.min(chips.width, content.implicitWidth + 24)
        height: content.implicitHeight + 16
        radius: height / 2
        color: chips.colors.surface
        border.width: 1
        border.color: chips.colors.divider
        Row {
            id: content
            x: 12; anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AppIcon { name: chip.icon; size: 18; color: chips.colors.accent; anchors.verticalCenter: parent.verticalCenter }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text { textFormat: Text.PlainText; text: chip.text; color: chips.colors.text; font.pixelSize: 13; font.weight: Font.Medium; elide: Text.ElideRight; width: Math.min(implicitWidth, chips.width - 90) }
                Text { textFormat: Text.PlainText; visible: chip.hint.length > 0; text: chip.hint; color: chips.colors.textSecondary; font.pixelSize: 11 }
            }
            AppIcon {
                name: "close"; size: 16; color: chips.colors.textSecondary
                anchors.verticalCenter: parent.verticalCenter
                TapHandler { onTapped: chip.dismissed() }
            }
        }
        TapHandler { onTapped: chip.tapped() }
    }
}
