import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl

// The voices page's filters: the language chip (opens the picker), the gender segments and, while casting
// is on, the character-voices chip. Wraps onto a second line on narrow windows.
Flow {
    id: filters
    property var voices
    property Item host
    spacing: 8
    topPadding: 8
    bottomPadding: 8

    component Chip: Rectangle {
        id: chip
        property string text
        property string icon
        property string trailingIcon
        property bool on: false
        signal tapped()
        height: 32
        width: chipRow.width + 24
        radius: 16
        color: on ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.15) : "transparent"
        // Reached by Tab like a button; the focused chip shows a bolder edge.
        border.width: activeFocus ? 2 : 1
        border.color: on ? AppColors.accent : activeFocus ? AppColors.text : AppColors.hairline
        activeFocusOnTab: true
        Keys.onSpacePressed: chip.tapped()
        Keys.onReturnPressed: chip.tapped()
        Keys.onEnterPressed: chip.tapped()
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.focusable: true
        Accessible.selected: on
        Accessible.onPressAction: chip.tapped()
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                visible: chip.icon !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: chip.icon
                size: 16
                color: chip.on ? AppColors.accentText : AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: chip.on ? AppColors.accentText : AppColors.text
            }
            AppIcon {
                visible: chip.trailingIcon !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: chip.trailingIcon
                size: 16
                color: chip.on ? AppColors.accentText : AppColors.textSecondary
            }
        }
        TapHandler { onTapped: chip.tapped() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    Chip {
        objectName: "languageChip"
        text: filters.voices.languageChip
        icon: "translate"
        trailingIcon: "expand_more"
        on: filters.voices.languageSelected
        onTapped: VoicePrompts.pickLanguage(filters.host, filters.voices)
    }

    // All, female, male.
    Rectangle {
        objectName: "genderFilter"
        height: 32
        width: segments.width
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: AppColors.hairline
        clip: true
        Row {
            id: segments
            Repeater {
                model: ["ttsVoicesFilterAllGenders", "ttsVoicesGenderFemale", "ttsVoicesGenderMale"]
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    readonly property bool selected: filters.voices.genderFilter === index
                    objectName: "genderSegment" + index
                    height: 32
                    width: segmentText.implicitWidth + 24
                    radius: 16
                    color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 38 / 255) : "transparent"
                    border.width: activeFocus ? 2 : 0
                    border.color: AppColors.text
                    activeFocusOnTab: true
                    Keys.onSpacePressed: filters.voices.chooseGender(index)
                    Keys.onReturnPressed: filters.voices.chooseGender(index)
                    Keys.onEnterPressed: filters.voices.chooseGender(index)
                    Accessible.role: Accessible.Button
                    Accessible.name: segmentText.text
                    Accessible.focusable: true
                    Accessible.selected: selected
                    Accessible.onPressAction: filters.voices.chooseGender(index)
                    Text {
                        textFormat: Text.PlainText
                        id: segmentText
                        anchors.centerIn: parent
                        text: AppLocalizations.of.tr(modelData)
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: parent.selected ? Font.DemiBold : Font.Normal
                        color: parent.selected ? AppColors.accentText : AppColors.text
                    }
                    TapHandler { onTapped: filters.voices.chooseGender(index) }
                }
            }
        }
    }

    Chip {
        objectName: "castChip"
        visible: filters.voices.castShown
        text: AppLocalizations.of.tr("ttsVoicesFilterCharacterVoices")
        icon: filters.voices.castOn ? "check" : "theater_comedy"
        on: filters.voices.castOn
        onTapped: filters.voices.toggleCast()
    }
}
