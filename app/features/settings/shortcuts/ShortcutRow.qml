import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// One action: its label (and "Changed"), its chords as key caps, add or cancel, reset; below, while edited,
// the conflict with Replace or the refused chord.
Item {
    id: rowItem
    property var row
    property bool last: false
    signal editRequested(int chordIndex)
    signal cancelRequested()
    signal replaceRequested()
    signal removeRequested(int chordIndex)
    signal resetRequested()
    implicitHeight: content.implicitHeight + 20
    height: implicitHeight

    ColumnLayout {
        id: content
        x: 16
        y: 10
        width: parent.width - 32
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr(rowItem.row.labelKey)
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                Layout.alignment: Qt.AlignVCenter
            }
            Label {
                textFormat: Text.PlainText
                visible: rowItem.row.customised
                text: AppLocalizations.of.tr("settingsShortcutsCustomised")
                color: AppColors.accentInk
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true; height: 1 }
            Row {
                spacing: 6
                layoutDirection: Qt.RightToLeft
                // Laid out right to left: the trailing controls first.
                Button {
                    font.capitalization: Font.MixedCase
                    visible: rowItem.row.customised && !rowItem.row.editing
                    flat: true
                    text: AppLocalizations.of.tr("settingsShortcutsReset")
                    onClicked: rowItem.resetRequested()
                }
                Button {
                    font.capitalization: Font.MixedCase
                    visible: rowItem.row.editing
                    flat: true
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: rowItem.cancelRequested()
                }
                HeaderIconButton {
                    objectName: "shortcut-add-" + rowItem.row.id
                    visible: !rowItem.row.editing
                    icon: "add"
                    tooltip: AppLocalizations.of.tr("settingsShortcutsAdd")
                    onTapped: rowItem.editRequested(-1)
                }
                RecorderChip { visible: rowItem.row.editing && rowItem.row.replacingIndex < 0 }
                Label {
                    textFormat: Text.PlainText
                    visible: rowItem.row.chords.length === 0 && !rowItem.row.editing
                    text: AppLocalizations.of.tr("settingsShortcutsNone")
                    color: AppColors.textMuted
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    anchors.verticalCenter: parent.verticalCenter
                }
                Repeater {
                    // Reversed so that the chords read left to right in a right-to-left flow.
                    model: rowItem.row.chords.slice().reverse()
                    Loader {
                        required property var modelData
                        required property int index
                        readonly property int chordIndex: rowItem.row.chords.length - 1 - index
                        sourceComponent: rowItem.row.editing && rowItem.row.replacingIndex === chordIndex ? recorderChip : chip
                        Component { id: recorderChip; RecorderChip {} }
                        Component {
                            id: chip
                            ChordChip {
                                chord: modelData
                                onTapped: rowItem.editRequested(chordIndex)
                                onRemoveRequested: rowItem.removeRequested(chordIndex)
                            }
                        }
                    }
                }
            }
        }
        RowLayout {
            visible: rowItem.row.editing && (rowItem.row.conflictChord !== "" || rowItem.row.reservedChord !== "")
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: rowItem.row.conflictChord !== "" ? AppColors.textSecondary : "#C97B6B"
                text: rowItem.row.conflictChord !== ""
                      ? AppLocalizations.of.tr("settingsShortcutsConflict", rowItem.row.conflictChord,
                                               AppLocalizations.of.tr(rowItem.row.conflictLabelKey))
                      : rowItem.row.reservedChord !== ""
                        ? AppLocalizations.of.tr("settingsShortcutsReserved", rowItem.row.reservedChord) : ""
            }
            Button {
                font.capitalization: Font.MixedCase
                visible: rowItem.row.conflictChord !== ""
                flat: true
                text: AppLocalizations.of.tr("settingsShortcutsReplace")
                onClicked: rowItem.replaceRequested()
            }
        }
    }
    Rectangle {
        visible: !rowItem.last
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        height: 1
        color: AppColors.hairline
    }
}
