import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.AppInfo

// The release notes the user has not seen: a header with the newest listed version, one block per section,
// the earlier releases on request, and "Got it". Closing it by any means counts as seen.
Rectangle {
    id: sheet
    width: parent ? parent.width : 460
    readonly property var win: Window.window
    readonly property bool dialog: ComponentRules.isDialog(sheet)
    // The header and the buttons stay in place; only the releases scroll between them. As a dialog the content
    // has no cap of its own: it is as tall as the dialog lets it be. As a bottom sheet it takes at most half the
    // window's height, three quarters once the earlier releases are shown.
    readonly property real roomHeight: !win ? 800
                                       : dialog ? ComponentRules.sheetDialogMaxHeight(win.height - UiSwitches.windowTopInset, true)
                                       : win.height * (WhatsNewSheet.expanded ? 0.75 : 0.5)
    implicitHeight: Math.min(roomHeight, body.implicitHeight + list.contentHeight + footer.implicitHeight + 16)
    color: AppColors.surface
    // Shown as a dialog here: square corners; rounded top corners as a bottom sheet.
    radius: dialog ? 0 : 24

    function textAlpha(alpha) { return Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, alpha) }

    Column {
        id: body
        x: 22
        width: sheet.width - 44
        topPadding: 12

        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }

        Row {
            spacing: 12
            bottomPadding: 18
            Rectangle {
                width: 44
                height: 44
                radius: 12
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                AppIcon {
                    anchors.centerIn: parent
                    name: "auto_awesome"
                    size: 22
                    color: AppColors.accent
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    textFormat: Text.PlainText
                    objectName: "whatsNewTitle"
                    text: WhatsNewSheet.title
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: AppColors.text
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "whatsNewHeaderVersion"
                    visible: WhatsNewSheet.headerVersion.length > 0
                    text: "v" + WhatsNewSheet.headerVersion
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(0.6, text)
                    color: sheet.textAlpha(0.38)
                }
            }
        }

    }

    Flickable {
        id: list
        objectName: "whatsNewList"
        x: 22
        width: sheet.width - 44
        anchors.top: body.bottom
        anchors.bottom: footer.top
        clip: true
        contentWidth: width
        contentHeight: releases.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: releases
            width: list.width
        Repeater {
            model: WhatsNewSheet.releases
            Column {
                required property var modelData
                required property int index
                width: releases.width
                Item {
                    visible: modelData.showLabel
                    width: 1
                    height: index > 0 ? 20 : 0
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "whatsNewReleaseLabel"
                    visible: modelData.showLabel
                    text: modelData.label
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(0.6, text)
                    color: sheet.textAlpha(0.38)
                    bottomPadding: 10
                }
                Repeater {
                    model: modelData.sections
                    WhatsNewSectionView {
                        required property var modelData
                        width: releases.width
                        icon: modelData.icon
                        title: modelData.title
                        bullets: modelData.bullets
                    }
                }
            }
        }

        }
    }

    Column {
        id: footer
        x: 22
        width: sheet.width - 44
        anchors.bottom: parent.bottom
        bottomPadding: 16

        AbstractButton {
            id: earlier
            objectName: "whatsNewSeeEarlier"
            visible: WhatsNewSheet.canExpand
            anchors.horizontalCenter: parent.horizontalCenter
            height: visible ? 40 : 0
            onClicked: WhatsNewSheet.expand()
            contentItem: Row {
                spacing: 6
                AppIcon {
                    name: "history"
                    size: 16
                    color: sheet.textAlpha(0.38)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    textFormat: Text.PlainText
                    text: WhatsNewSheet.seeEarlierText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: sheet.textAlpha(0.38)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: null
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }

        Item { width: 1; height: 8 }

        AbstractButton {
            id: gotIt
            objectName: "whatsNewGotIt"
            width: footer.width
            height: 46
            onClicked: Sheets.close(sheet, null)
            contentItem: Label {
                textFormat: Text.PlainText
                text: WhatsNewSheet.gotItText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppColors.onAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 12
                color: gotIt.down ? AppColors.accentDim : AppColors.accent
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
