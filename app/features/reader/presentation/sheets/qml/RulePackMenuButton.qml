import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The rule packs' menu of a rule list: Import, and Export while the list has rules.
ToolButton {
    id: button
    objectName: "rulePackMenu"
    property bool canExport: false
    // The colours of the sheet it sits on (the app's theme when none are given).
    property color iconColor: AppColors.textSecondary
    property color textColor: AppColors.text
    property color mutedColor: AppColors.textMuted
    property color menuColor: AppColors.surfaceRaised
    property color borderColor: AppColors.border
    signal importPicked()
    signal exportPicked()
    Accessible.name: AppLocalizations.of.tr("rulePackImportAction") + ", " + AppLocalizations.of.tr("rulePackExportAction")
    contentItem: AppIcon { name: "more_horiz"; size: 22; color: button.iconColor }
    onClicked: menu.open()
    Menu {
        id: menu
        x: button.width - width
        y: button.height
        Material.foreground: button.textColor
        // Drawn here: the style's raised menu paints its fill through effects some windows do not render.
        background: Rectangle {
            implicitWidth: 180
            radius: 10
            color: button.menuColor
            border.color: button.borderColor
        }
        MenuItem {
            objectName: "rulePackImportItem"
            text: AppLocalizations.of.tr("rulePackImportAction")
            onTriggered: button.importPicked()
        }
        MenuItem {
            objectName: "rulePackExportItem"
            enabled: button.canExport
            text: AppLocalizations.of.tr("rulePackExportAction")
            Material.foreground: enabled ? button.textColor : button.mutedColor
            onTriggered: button.exportPicked()
        }
    }
}
