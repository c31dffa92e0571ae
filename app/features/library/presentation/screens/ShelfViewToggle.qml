import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n

// The shelf bar's three-way view switch (both shelves): grid, list, by status. Only the by-status button has a
// label, as its tooltip and its spoken name.
Rectangle {
    id: toggle
    objectName: "shelfViewToggle"
    property string mode: "grid"
    signal picked(string mode)
    radius: 8
    color: AppColors.surfaceRaised
    width: toggleRow.implicitWidth + 4
    height: 32
    Row {
        id: toggleRow
        anchors.centerIn: parent
        Repeater {
            model: [["grid", "grid_view", ""], ["list", "view_list", ""],
                    ["status", "bookmarks", AppLocalizations.of.tr("libraryViewByStatus")]]
            Rectangle {
                required property var modelData
                objectName: "shelfViewMode_" + modelData[0]
                readonly property bool on: toggle.mode === modelData[0]
                width: 32; height: 28; radius: 6
                color: on ? AppColors.surface : "transparent"
                AppIcon {
                    anchors.centerIn: parent
                    name: modelData[1]
                    size: 17
                    color: parent.on ? AppColors.text : AppColors.textMuted
                }
                ToolTip.visible: modelData[2].length > 0 && toggleHover.hovered
                ToolTip.text: ComponentRules.plainForAutoText(modelData[2])
                HoverHandler { id: toggleHover }
                TapHandler { onTapped: toggle.picked(modelData[0]) }
                Accessible.role: Accessible.Button
                Accessible.name: modelData[2]
                Accessible.checked: on
                Accessible.ignored: modelData[2].length === 0
            }
        }
    }
}
