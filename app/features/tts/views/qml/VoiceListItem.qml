import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// One row of a voices tab, by its kind: the tab's intro (with the quality switch under the multilingual
// one), a section heading, a voice, or the tab's empty text.
Loader {
    id: listItem
    required property var modelData
    property var voices
    property Item host
    sourceComponent: modelData.kind === "voice" ? voiceRow
                   : modelData.kind === "section" ? sectionRow
                   : modelData.kind === "intro" ? introRow
                   : modelData.kind === "noVoice" ? noVoiceRow : emptyRow

    Component {
        id: introRow
        Column {
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: listItem.width
                text: listItem.modelData.text
                wrapMode: Text.WordWrap
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.2)
                color: AppColors.textSecondary
            }
            // The Supertonic quality switch.
            Rectangle {
                objectName: "qualityTile"
                visible: listItem.modelData.quality === true
                width: listItem.width
                height: visible ? qualityRow.implicitHeight + 24 : 0
                radius: 12
                color: AppColors.surface
                border.width: 0.5
                border.color: AppColors.hairline
                RowLayout {
                    id: qualityRow
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Text {
                        textFormat: Text.PlainText
                        text: "high_quality"
                        font.family: "Material Icons"
                        font.pixelSize: 22
                        color: AppColors.textSecondary
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: AppLocalizations.of.tr("ttsSupertonicHighQualityTitle")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                            color: AppColors.text
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: AppLocalizations.of.tr("ttsSupertonicHighQualitySubtitle")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            color: AppColors.textMuted
                            wrapMode: Text.WordWrap
                        }
                    }
                    AppSwitch {
                        objectName: "qualitySwitch"
                        checked: listItem.voices.qualityHigh
                        onToggled: listItem.voices.chooseHighQuality(checked)
                    }
                }
            }
        }
    }

    Component {
        id: sectionRow
        // Every section but a tab's first stands 24 below the rows before it (the list's 10 and 14 more).
        Item {
            readonly property real gapAbove: (listItem.modelData.index || 0) > 0 ? 14 : 0
            height: gapAbove + sectionBox.height
            Item {
                id: sectionBox
                objectName: "voiceSection" + listItem.modelData.index
                y: parent.gapAbove
                width: parent.width
                height: listItem.modelData.gender ? 22 : 34
                Accessible.role: Accessible.Heading
                Accessible.name: listItem.modelData.title + " " + listItem.modelData.trailing
                Text {
                    textFormat: Text.PlainText
                    id: sectionTitle
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    text: listItem.modelData.title
                    font.family: AppTheme.sansFamily
                    font.pixelSize: listItem.modelData.gender ? 12 : 11
                    font.weight: listItem.modelData.gender ? Font.Bold : Font.DemiBold
                    font.letterSpacing: AppTheme.tracking(listItem.modelData.gender ? 0 : 1.2, text)
                    color: listItem.modelData.gender ? AppColors.textSecondary : AppColors.textMuted
                }
                Rectangle {
                    visible: !listItem.modelData.gender
                    anchors.left: sectionTitle.right
                    anchors.leftMargin: 10
                    anchors.right: sectionTrailing.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: sectionTitle.verticalCenter
                    height: 0.5
                    antialiasing: true
                    color: AppColors.hairline
                }
                Text {
                    textFormat: Text.PlainText
                    id: sectionTrailing
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    width: Math.min(implicitWidth, parent.width * 0.5)
                    elide: Text.ElideRight
                    text: listItem.modelData.trailing
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    color: AppColors.textMuted
                }
            }
        }
    }

    Component {
        id: emptyRow
        Text {
            textFormat: Text.PlainText
            objectName: "voicesTabEmpty"
            topPadding: 24
            text: listItem.modelData.text
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            color: AppColors.textSecondary
        }
    }

    Component {
        id: noVoiceRow
        Column {
            objectName: "noVoiceForLanguage"
            topPadding: 24
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: listItem.width
                text: listItem.modelData.text
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
            Button {
                font.capitalization: Font.MixedCase
                objectName: "useDeviceVoices"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: AppLocalizations.of.tr("ttsVoicesUseDeviceVoices")
                onClicked: listItem.voices.useDeviceVoices()
            }
        }
    }

    Component {
        id: voiceRow
        VoiceRow {
            row: listItem.modelData
            voices: listItem.voices
            host: listItem.host
        }
    }
}
