import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The reading statuses as filter chips (both shelves' sort sheets): one per status and "none", each on while
// its id is not hidden. A chip carries a small ribbon of the status's colour; off, the ribbon fades and the
// label is struck through. A tap asks to toggle the id.
Flow {
    id: chips
    property var hidden: []
    signal toggled(string id)
    spacing: 8
    Repeater {
        model: ["reading", "marinating", "plan", "finished", "dropped", "none"]
        Rectangle {
            id: chip
            required property string modelData
            objectName: "statusChip_" + modelData
            readonly property bool on: chips.hidden.indexOf(modelData) < 0
            readonly property color tint: modelData === "none" ? AppColors.textMuted : LibraryRules.statusColour(modelData)
            height: 30; radius: 15
            width: statusRow.implicitWidth + 22
            color: on ? AppColors.surfaceRaised : "transparent"
            border.width: on ? 1 : 0.5
            border.color: on ? AppColors.border : AppColors.hairline
            Accessible.role: Accessible.CheckBox
            Accessible.name: statusLabel.text
            Accessible.checked: on
            Accessible.onToggleAction: chips.toggled(modelData)
            Row {
                id: statusRow
                anchors.centerIn: parent
                spacing: 6
                // The ribbon's own outline (notched at 78 % of its height), drawn once per colour.
                Canvas {
                    width: 9; height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    opacity: chip.on ? 1 : 0.35
                    property color fill: chip.tint
                    onFillChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = fill
                        ctx.beginPath()
                        ctx.moveTo(0, 0); ctx.lineTo(width, 0); ctx.lineTo(width, height)
                        ctx.lineTo(width / 2, 0.78 * height); ctx.lineTo(0, height)
                        ctx.closePath()
                        ctx.fill()
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    id: statusLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: { AppLocalizations.of.localeName; return chip.modelData === "none" ? AppLocalizations.of.tr("readingStatusNone") : LibraryRules.statusLabel(chip.modelData) }
                    font.pixelSize: 12
                    font.strikeout: !chip.on
                    color: chip.on ? AppColors.text : AppColors.textMuted
                }
            }
            TapHandler { onTapped: chips.toggled(chip.modelData) }
        }
    }
}
