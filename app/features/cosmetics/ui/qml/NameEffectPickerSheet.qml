import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Cosmetics
import Velmora.Cosmetics.Ui
import Velmora.Cultivation

// The reader's name effect: a preview of their next comment, "None" and every effect under its group, each
// on their own nickname. A tap wears it at once; the sheet stays open.
Item {
    id: root
    objectName: "nameEffectPicker"
    implicitWidth: 520
    implicitHeight: 720

    NameEffectPickerModel {
        id: picker
        onSaveFailed: message => { AppNotices.hideCurrent(); AppNotices.showText(message) }
    }
    Component.onDestruction: picker.close()

    // One name-effect clock hold for the sheet: every tile and the preview animate together.
    CosmeticsSlot { id: clock; names: true; wanted: root.visible && clock.level !== "" }

    component Plate: AuthorName {
        property string effect
        property bool stillTile: false
        nickname: picker.nickname
        effectId: effect
        alwaysFull: true
        showPlate: true
        still: stillTile
        dark: AppColors.dark
        color: AppColors.text
        level: clock.level
        fullSlot: true
        activeSeconds: clock.activeSeconds
        cycleIndex: clock.cycleIndex
        reduceMotion: UiSwitches.animationsDisabled || UiSwitches.screenReader
        // Painted, so read from here.
        Accessible.role: Accessible.StaticText
        Accessible.name: nickname
    }

    component Tile: Rectangle {
        id: tile
        property string label
        property string effect
        property bool selected: picker.selectedId === effect
        objectName: "effectTile_" + (effect === "" ? "none" : effect)
        radius: 12
        implicitHeight: tileColumn.implicitHeight + 24
        color: selected ? Qt.alpha(AppColors.accent, 0.08) : Qt.alpha(AppColors.text, 0.02)
        border.color: selected ? Qt.alpha(AppColors.accent, 0.75) : AppColors.border
        border.width: selected ? 1.1 : 0.8
        Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 140 } }
        Behavior on border.color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 140 } }
        Behavior on border.width { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 140 } }
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.selected: selected
        // The name at the top and the label at the bottom of a tile its row may stretch; the tile is announced
        // as one button, so nothing inside it is announced apart.
        ColumnLayout {
            id: tileColumn
            anchors { fill: parent; margins: 12 }
            spacing: 6
            Plate {
                Layout.fillWidth: true
                implicitHeight: 24
                effect: tile.effect
                stillTile: picker.belowFull && !tile.selected
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                Accessible.ignored: true
            }
            Item { Layout.fillHeight: true }
            Text {
                textFormat: Text.PlainText
                Accessible.ignored: true
                Layout.fillWidth: true
                text: tile.label.toUpperCase()
                elide: Text.ElideRight
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                color: tile.selected ? AppColors.accentText : AppColors.textMuted
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: picker.pick(tile.effect)
        }
    }

    ColumnLayout {
        anchors { fill: parent; leftMargin: 20; rightMargin: 20; topMargin: 8; bottomMargin: 12 }
        spacing: 10
        SheetHandleBox { Layout.alignment: Qt.AlignHCenter; handleWidth: 36; bottomMargin: 4 }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("nameEffectsTitle")
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("nameEffectsSubtitle")
            wrapMode: Text.WordWrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            color: AppColors.textSecondary
        }
        Rectangle {
            objectName: "nameEffectPreview"
            Layout.fillWidth: true
            implicitHeight: previewRow.implicitHeight + 24
            radius: 14
            color: AppColors.surface
            border.color: AppColors.hairline
            RowLayout {
                id: previewRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                spacing: 10
                // The reader's avatar as their comments show it, without rank or cosmetics.
                AuthorAvatar {
                    objectName: "nameEffectPreviewAvatar"
                    size: 28
                    emoji: picker.avatarEmoji !== "" ? picker.avatarEmoji : "🐵"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Plate {
                        Layout.fillWidth: true
                        implicitHeight: 26
                        effect: picker.selectedId
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: AppLocalizations.of.tr("nameEffectsPreviewCaption")
                        wrapMode: Text.WordWrap
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        color: AppColors.textSecondary
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppColors.hairline }
        Flickable {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: listColumn.implicitHeight + 12
            ScrollBar.vertical: ScrollBar {}
            ColumnLayout {
                id: listColumn
                width: list.width
                spacing: 10
                Tile { Layout.fillWidth: true; label: AppLocalizations.of.tr("nameEffectsNone"); effect: "" }
                Repeater {
                    model: picker.groups
                    delegate: ColumnLayout {
                        id: group
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            textFormat: Text.PlainText
                            Layout.topMargin: 8
                            text: group.modelData.label.toUpperCase()
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                            color: AppColors.textMuted
                        }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: 2
                            columnSpacing: 10
                            rowSpacing: 10
                            Repeater {
                                model: group.modelData.effects
                                delegate: Tile {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    Layout.preferredWidth: 1
                                    label: modelData.label
                                    effect: modelData.id
                                }
                            }
                            // An odd last tile keeps its half width.
                            Item {
                                visible: group.modelData.effects.length % 2 === 1
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 1
                            }
                        }
                    }
                }
            }
        }
    }
}
