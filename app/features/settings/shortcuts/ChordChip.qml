import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// One chord as key caps; tapping edits it; the cross (shown while hovered, its space kept) removes it.
Row {
    id: chip
    property var chord
    signal tapped()
    signal removeRequested()
    spacing: 2
    readonly property bool hovered: hover.hovered

    Accessible.role: Accessible.Button
    Accessible.name: chord.label
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }

    Row {
        spacing: 3
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: chip.chord.parts
            Rectangle {
                required property string modelData
                height: 26
                width: Math.max(26, capText.implicitWidth + 14)
                radius: 6
                color: AppColors.surfaceRaised
                border.color: chip.hovered ? AppColors.accent : AppColors.border
                border.width: 1
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: -2
                    radius: 6
                    color: AppColors.hairline
                }
                Text {
                    textFormat: Text.PlainText
                    id: capText
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 12
                    color: AppColors.text
                }
            }
        }
        TapHandler { onTapped: chip.tapped() }
    }
    HeaderIconButton {
        anchors.verticalCenter: parent.verticalCenter
        icon: "close"
        iconSize: 14
        opacity: chip.hovered ? 1 : 0
        enabled: chip.hovered
        tooltip: AppLocalizations.of.tr("settingsShortcutsRemove", chip.chord.label)
        onTapped: chip.removeRequested()
    }
}
