import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Desktop

// The settings pane (248 wide) that a settings page shows at its left on windows from 1280 wide.
Rectangle {
    id: pane
    property string path
    width: 248
    color: Qt.tint(AppColors.background, Qt.rgba(AppColors.surface.r, AppColors.surface.g, AppColors.surface.b, 0.25))

    Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: AppColors.hairline }
    Item {
        id: header
        width: parent.width
        height: 52
        Text {
            textFormat: Text.PlainText
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("navSettings")
            font: AppTheme.font(AppTheme.serifFamily, 19, 500)
            color: AppColors.text
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
    }
    ListView {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        clip: true
        topMargin: 6
        model: DesktopSettingsNavModel.items
        delegate: Item {
            id: row
            required property var modelData
            readonly property bool label: modelData.route === ""
            readonly property bool selected: DesktopSettingsNavModel.isSelected(pane.path, modelData.route)
            width: ListView.view.width
            height: label ? 14 + 6 + labelText.implicitHeight : 34
            Text {
                textFormat: Text.PlainText
                id: labelText
                objectName: "settingsNavSection"
                visible: row.label
                x: 10
                y: 14
                text: AppLocalizations.of.tr(row.modelData.labelKey).toUpperCase()
                font: AppTheme.font(AppTheme.sansFamily, 10.5, 600, AppTheme.tracking(0.8, text))
                color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38)
            }
            Rectangle {
                visible: !row.label
                width: parent.width
                height: 32
                radius: 7
                color: row.selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.13)
                     : hover.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.05) : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr(row.modelData.labelKey)
                Accessible.selected: row.selected
                OutlinedGlyph {
                    id: glyph
                    objectName: "settingsNavGlyph"
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    filled: !row.modelData.outlined
                    name: row.modelData.icon
                    size: 16
                    color: row.selected ? AppColors.accent : AppColors.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.left: glyph.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr(row.modelData.labelKey)
                    elide: Text.ElideRight
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: row.selected ? AppColors.text : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.85)
                }
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                TapHandler {
                    enabled: !row.selected
                    onTapped: DesktopSettingsNavModel.open(row.modelData.route)
                }
            }
        }
    }
}
