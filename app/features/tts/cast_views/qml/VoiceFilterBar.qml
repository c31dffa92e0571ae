import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The search field and the gender and region chips over a long voice list; the owner keeps the filter.
Column {
    id: bar
    property var owner // a model with query, genderChips, regionChips, toggleGender, toggleRegion
    // Just before the reader changes the filter: a list over the owner starts again at its top.
    signal filterEdited()
    spacing: 6
    // Dense, with rounded ends; the clear button carries the usual delete tooltip.
    SourceSearchField {
        id: search
        objectName: "voiceSearch"
        x: 16
        width: parent.width - 32
        topPadding: 7
        bottomPadding: 7
        cornerRadius: height / 2
        fillColor: AppColors.surfaceRaised
        placeholderText: AppLocalizations.of.tr("ttsSystemVoicesSearchHint")
        clearTooltip: AppLocalizations.of.tr("commonDelete")
        text: bar.owner ? bar.owner.query : ""
        onEdited: query => {
            bar.filterEdited()
            bar.owner.query = query
        }
    }
    Flickable {
        x: 16
        width: parent.width - 32
        height: 36
        contentWidth: chips.implicitWidth
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        Row {
            id: chips
            spacing: 6
            component Chip: Rectangle {
                id: chip
                property var chipData
                signal tapped()
                height: 32
                width: label.implicitWidth + 24
                radius: 16
                color: chipData.selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) : "transparent"
                border.color: chipData.selected ? AppColors.accent : AppColors.border
                Text {
                    textFormat: Text.PlainText
                    id: label
                    anchors.centerIn: parent
                    text: chip.chipData.label
                    font.pixelSize: 13
                    font.weight: chip.chipData.selected ? Font.DemiBold : Font.Normal
                    color: chip.chipData.selected ? AppColors.accentInk : AppColors.textSecondary
                }
                TapHandler { onTapped: chip.tapped() }
                Accessible.role: Accessible.CheckBox
                Accessible.checked: chipData.selected
                Accessible.name: chipData.label
            }
            Repeater {
                model: bar.owner ? bar.owner.genderChips : []
                delegate: Chip {
                    required property var modelData
                    objectName: "genderChip_" + modelData.code
                    chipData: modelData
                    onTapped: {
                        bar.filterEdited()
                        bar.owner.toggleGender(modelData.code)
                    }
                }
            }
            Rectangle {
                visible: bar.owner && bar.owner.regionChips.length > 0
                width: 1; height: 20; anchors.verticalCenter: parent.verticalCenter; color: AppColors.hairline
            }
            Repeater {
                model: bar.owner ? bar.owner.regionChips : []
                delegate: Chip {
                    required property var modelData
                    objectName: "regionChip_" + modelData.code
                    chipData: modelData
                    onTapped: {
                        bar.filterEdited()
                        bar.owner.toggleRegion(modelData.code)
                    }
                }
            }
        }
    }
}
