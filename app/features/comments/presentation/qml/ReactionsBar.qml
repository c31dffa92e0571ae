import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Comments

// The reactions of a comment, post or reply as chips with counts, the user's own ones marked; a chip toggles its
// emoji.
// The add chip opens the picker of the eight reactions: always in full mode, in compact mode only while no chip
// is shown. `chips` is the record's [{emoji, count, selected}].
Flow {
    id: bar
    property var chips: []
    property bool compact: false
    signal toggled(string emoji)
    spacing: 6

    function openPicker() {
        // The fill follows a change of theme while the picker is open (over the reader, a new reader theme).
        const popup = Sheets.followFill(Sheets.showAdaptiveSheet(bar, pickerSheet, { backgroundColor: AppColors.background }),
                                        () => AppColors.background)
        popup.finished.connect(result => { if (result) bar.toggled(result) })
        return popup
    }

    Repeater {
        model: bar.chips
        delegate: Rectangle {
            objectName: "reactionChip_" + modelData.emoji
            readonly property bool selected: modelData.selected
            height: 28
            width: chipRow.implicitWidth + 18
            radius: 14
            color: selected ? AppColors.accentDim : AppColors.surfaceRaised
            border.color: selected ? AppColors.accent : AppColors.hairline
            Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 5
                Text { text: modelData.emoji; textFormat: Text.PlainText; font.family: AppTheme.emojiFamily; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(modelData.count)
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 12
                    color: parent.parent.selected ? AppColors.accentText : AppColors.textSecondary
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.toggled(modelData.emoji)
            }
        }
    }
    Rectangle {
        objectName: "addReactionChip"
        visible: !bar.compact || bar.chips.length === 0
        height: 28
        width: 40
        radius: 14
        color: AppColors.surfaceRaised
        border.color: AppColors.hairline
        AppIcon { anchors.centerIn: parent; name: "add_reaction"; size: 13; color: AppColors.textSecondary }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.openPicker()
        }
    }
    Component {
        id: pickerSheet
        ReactionPickerSheet {}
    }
}
