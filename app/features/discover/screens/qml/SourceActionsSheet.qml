import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The actions of one source, in a sheet: hide it, select several, and for a custom source remove it (asked
// first by the screen).
Column {
    id: sheet
    objectName: "sourceActionsSheet"
    padding: 20
    spacing: 4
    property var target: ({})
    signal closeRequested()
    signal removeAsked(var target)
    function close() { sheet.closeRequested() }
    function tr(key) { return AppLocalizations.of.tr(key) }
    Label {
        textFormat: Text.PlainText
        width: parent.width - 40
        text: target.name
        elide: Text.ElideRight
        color: AppColors.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 20
        font.weight: Font.DemiBold
        bottomPadding: 8
    }
    Repeater {
        model: target.removeUrl !== "" ? ["hide", "select", "remove"] : ["hide", "select"]
        delegate: ItemDelegate {
            required property string modelData
            objectName: "sourceAction_" + modelData
            width: parent.width - 40
            contentItem: RowLayout {
                spacing: 14
                AppIcon {
                    name: modelData === "hide" ? "visibility_off" : modelData === "select" ? "checklist" : "delete"
                    size: 22
                    color: modelData === "remove" ? "#C97B6B" : AppColors.textSecondary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: modelData === "hide" ? sheet.tr("discoverHideSource") : modelData === "select" ? sheet.tr("discoverSelectSources") : sheet.tr("commonRemove")
                        color: modelData === "remove" ? "#C97B6B" : AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                    }
                    Label {
                        textFormat: Text.PlainText
                        visible: modelData !== "remove"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: modelData === "hide" ? sheet.tr("discoverHideSourceSubtitle") : sheet.tr("discoverSelectSourcesSubtitle")
                        color: AppColors.textMuted
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                    }
                }
            }
            onClicked: {
                const t = target
                parent.close()
                if (modelData === "hide")
                    t.model.hide(t.host)
                else if (modelData === "select")
                    t.model.enterSelection(t.host)
                else
                    sheet.removeAsked(t)
            }
        }
    }
}
