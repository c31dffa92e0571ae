import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Shortcuts

// "/settings/shortcuts": every action with its chords; click a chord to change it, + to add one.
FloatingSubpageScaffold {
    id: screen
    title: AppLocalizations.of.tr("settingsShortcutsTitle")
    path: "/settings/shortcuts"

    ShortcutEditor { id: editor }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        // The recorder: while an action is edited it takes every key press.
        FocusScope {
            id: recorder
            width: flick.width
            height: column.height
            Keys.onPressed: (event) => {
                event.accepted = editor.recordKey(event.key, event.modifiers, event.isAutoRepeat)
            }
            Keys.onShortcutOverride: (event) => { event.accepted = editor.recording }

            ColumnLayout {
                id: column
                width: Math.min(760, flick.width) - 40
                x: (flick.width - width) / 2
                y: 16
                spacing: 14

                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: AppColors.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    text: AppLocalizations.of.tr("settingsShortcutsIntro", editor.showShortcutsLabel)
                }
                TextField {
                    objectName: "shortcutFilter"
                    Layout.fillWidth: true
                    placeholderText: AppLocalizations.of.tr("settingsShortcutsFilter")
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    rightPadding: 12
                    leftPadding: 36
                    onTextChanged: editor.query = text
                    AppIcon {
                        name: "search"
                        size: 18
                        color: AppColors.textSecondary
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Repeater {
                    model: editor.groups
                    ColumnLayout {
                        id: group
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 6
                        Label {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr(group.modelData.labelKey).toUpperCase()
                            color: AppColors.textSecondary
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            font.letterSpacing: AppTheme.tracking(1.2, text)
                            font.weight: Font.DemiBold
                            Layout.topMargin: 8
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: rows.height
                            radius: 14
                            color: AppColors.surface
                            border.color: AppColors.hairline
                            border.width: 1
                            Column {
                                id: rows
                                width: parent.width
                                Repeater {
                                    model: group.modelData.actions
                                    // Walked by a screen reader, each action is a stop of its own that scrolls into
                                    // view; its chords, add, cancel and reset stay stops inside it.
                                    Item {
                                        id: entry
                                        required property var modelData
                                        required property int index
                                        width: rows.width
                                        height: shortcutRow.height
                                        Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([shortcutRow], ["ShortcutRow"])
                                        ShortcutRow {
                                            id: shortcutRow
                                            width: entry.width
                                            row: entry.modelData
                                            last: entry.index === group.modelData.actions.length - 1
                                            // The recorder takes the keys first: starting the recording remakes these rows, and the
                                            // handler's row (and its view of the page) goes with it.
                                            onEditRequested: (chordIndex) => { recorder.forceActiveFocus(); editor.startRecording(row.id, chordIndex) }
                                            onCancelRequested: editor.stopRecording()
                                            onReplaceRequested: editor.confirmReplace()
                                            onRemoveRequested: (chordIndex) => editor.removeChord(row.id, chordIndex)
                                            onResetRequested: editor.resetAction(row.id)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                // An outlined button: a thin border and no fill, dimmed while every action is on its default.
                Button {
                    id: restoreDefaults
                    objectName: "shortcutsRestoreDefaults"
                    font.capitalization: Font.MixedCase
                    Layout.alignment: Qt.AlignRight
                    flat: true
                    enabled: editor.canRestoreDefaults
                    text: AppLocalizations.of.tr("settingsShortcutsRestoreDefaults")
                    onClicked: editor.restoreDefaults()
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 8
                        color: restoreDefaults.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.06)
                                                       : "transparent"
                        border.width: 1
                        border.color: restoreDefaults.enabled ? AppColors.border : AppColors.hairline
                    }
                }
            }
        }
    }
    Component.onDestruction: editor.stopRecording()
}
