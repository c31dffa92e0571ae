import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.L10n
import Velmora.Theme

// Where an exported file was saved ("Saved to folder/file", full path on hover) and a button that shows it in
// the file manager.
Column {
    id: root
    property string path
    // The palette it draws with (a palette with AppColors' names).
    property var colors: AppColors
    spacing: 2
    Text {
        textFormat: Text.PlainText
        id: line
        width: root.width
        text: AppLocalizations.of.tr("exportSavedTo", ComponentRules.savedFileLocationLabel(root.path))
        font: AppTheme.font(AppTheme.monoFamily, 9, 400, AppTheme.tracking(1.0, text))
        color: root.colors.textSecondary
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        HoverHandler { id: lineHover }
        ToolTip.visible: lineHover.hovered
        ToolTip.text: ComponentRules.plainForAutoText(root.path)
    }
    Item {
        width: showRow.implicitWidth
        height: showRow.implicitHeight
    Row {
        id: showRow
        spacing: 6
        AppIcon { name: "folder_open"; size: 18; color: root.colors.accentText; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("exportShowInFolder")
            font: AppTheme.font(AppTheme.sansFamily, 13)
            color: root.colors.accentText
        }
    }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: Navigation.revealFile(root.path)
        }
    }
}
