import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen

// The remote-position chip and the return chip, stacked above the bottom bar (or, for a search match low on
// the page, at the top of the screen).
Item {
    id: chips
    property ReaderScreenController controller
    property real bottomLimit: 0
    // At the top of the screen (a search match low on the page), `topLimit` below its edge.
    property bool atTop: false
    property real topLimit: 0
    readonly property var colors: controller.colors
    // The height the shown chips take (the hit bar below them at the top of the screen leaves it free).
    readonly property real columnHeight: column.height

    Column {
        id: column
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

    // A pill on the page's panel colour with a faint accent border: the icon and the label in the accent (one
    // line, at most 220 wide) are the tap target, which carries the hint as its tooltip; a compact close button
    // follows.
    component Chip: Rectangle {
        id: chip
        property string icon
        property string text
        property string hint
        signal tapped()
        signal dismissed()
        width: Math.min(chips.width, content.implicitWidth + 16)
        height: content.implicitHeight + 8
        radius: height / 2
        color: chips.colors.surface
        border.width: 1
        border.color: Qt.rgba(chips.colors.accent.r, chips.colors.accent.g, chips.colors.accent.b, 0.3)
        Row {
            id: content
            x: 12; anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Item {
                id: target
                objectName: "chipTarget"
                width: targetRow.implicitWidth
                height: Math.max(32, targetRow.implicitHeight)
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    id: targetRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    AppIcon { name: chip.icon; size: 18; color: chips.colors.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "chipLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: chip.text
                        color: chips.colors.accent
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, 220, Math.max(0, chips.width - 90))
                    }
                }
                HoverHandler { id: targetHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: chip.tapped() }
                ToolTip.visible: chip.hint.length > 0 && targetHover.hovered
                ToolTip.delay: 600
                ToolTip.text: ComponentRules.plainForAutoText(chip.hint)
            }
            ToolButton {
                objectName: "chipClose"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 32
                implicitHeight: 32
                padding: 0
                contentItem: Item {
                    AppIcon { anchors.centerIn: parent; name: "close"; size: 16; color: chips.colors.textSecondary }
                }
                background: null
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: AppLocalizations.of.tr("commonClose")
                Accessible.name: AppLocalizations.of.tr("commonClose")
                onClicked: chip.dismissed()
            }
        }
    }
}
