import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community

// The three-dot menu on a post, reply or comment: report it, block its author on this device, or delete one's
// own item. `target` is the report's wire name ("comment", "comment_reply", "post", "reply", ...).
Item {
    id: root
    property string target
    property string targetId
    property string authorId
    property string authorNickname
    property real size: 16
    property bool showReportAndBlock: true
    // A function called by the delete entry; null hides the entry.
    property var deleteAction: null
    property string deleteLabel: ""

    implicitWidth: size + 16
    implicitHeight: size + 16

    function openReport() {
        // The fill follows a change of theme while the sheet is open (over the reader, a new reader theme).
        return Sheets.followFill(Sheets.showAdaptiveSheet(root, reportSheet, { isScrollControlled: true,
                                                                               backgroundColor: AppColors.background }),
                                 () => AppColors.background)
    }

    // The menu and the block dialog are made when first asked for: a list makes one of these buttons for every
    // row it shows, and each popup costs more to make than the rest of the row.
    property Menu menu: null
    property Popup blockDialog: null
    function openMenu() {
        if (!menu)
            menu = menuComponent.createObject(root, { parent: root })
        menu.open()
    }
    function openBlockDialog() {
        if (!blockDialog)
            blockDialog = blockDialogComponent.createObject(root)
        blockDialog.open()
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: area.containsMouse ? AppColors.hairline : "transparent"
    }
    AppIcon {
        anchors.centerIn: parent
        name: "more_horiz"
        size: root.size
        color: AppColors.textMuted
    }
    MouseArea {
        id: area
        objectName: "moderationMenuArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.openMenu()
    }
    ToolTip.visible: area.containsMouse && !(root.menu && root.menu.visible)
    ToolTip.delay: 600
    ToolTip.text: AppLocalizations.of.tr("commonMore")

    Component {
        id: menuComponent
        Menu {
            objectName: "moderationMenu"
            // The application's control theme, also in a window without the root item.
            Material.theme: AppTheme.materialTheme
            Material.foreground: AppColors.text
            Material.background: AppColors.surface
            background: Rectangle {
                implicitWidth: 160
                radius: 8
                color: AppColors.surface
                border.color: AppColors.hairline
            }
            // Under the button (a row's trailing one), its right edge on the button's.
            x: root.width - width
            y: root.height
            // At least 160, and as wide as its longest entry: "Block " and a long nickname is shown whole.
            width: Math.max(160, reportEntry.implicitWidth, blockEntry.implicitWidth, deleteEntry.implicitWidth)
            MenuItem {
                id: reportEntry
                objectName: "reportEntry"
                visible: root.showReportAndBlock
                height: visible ? 48 : 0
                text: AppLocalizations.of.tr("communityReportAction")
                onTriggered: root.openReport()
            }
            MenuItem {
                id: blockEntry
                objectName: "blockEntry"
                visible: root.showReportAndBlock && root.authorId !== ""
                height: visible ? 48 : 0
                text: AppLocalizations.of.tr("communityBlockAction", root.authorNickname)
                onTriggered: root.openBlockDialog()
            }
            MenuItem {
                id: deleteEntry
                objectName: "deleteEntry"
                visible: typeof root.deleteAction === "function"
                height: visible ? 48 : 0
                text: root.deleteLabel !== "" ? root.deleteLabel : AppLocalizations.of.tr("commonDelete")
                // Only the colour differs from the entries above: the item's own font and place.
                contentItem: Text {
                    text: deleteEntry.text
                    textFormat: Text.PlainText
                    font: deleteEntry.font
                    color: AppColors.error
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                onTriggered: root.deleteAction()
            }
        }
    }

    Component {
        id: blockDialogComponent
        BlockAuthorDialog {
            nickname: root.authorNickname
            userId: root.authorId
        }
    }

    Component {
        id: reportSheet
        ReportSheetContent {
            targetType: root.target
            targetId: root.targetId
        }
    }
}
