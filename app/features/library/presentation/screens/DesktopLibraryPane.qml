import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The shelf as a narrow list beside a novel page: one row per novel in shelf order, the open novel marked; a
// tap on another row shows that novel's page in place of this one.
Rectangle {
    id: pane
    objectName: "desktopLibraryPane"
    property string novelKey
    property LibraryShelfController controller: null
    Component.onCompleted: controller = LibraryShelfRoute.open(pane)
    color: Qt.tint(AppColors.background, Qt.rgba(AppColors.surface.r, AppColors.surface.g, AppColors.surface.b, 0.25))
    width: 300

    Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: AppColors.hairline; z: 1 }
    Item {
        id: titleBar
        width: parent.width
        height: 52
        Text {
            textFormat: Text.PlainText
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("paletteGroupLibrary")
            font.family: AppTheme.serifFamily; font.pixelSize: 19
            color: AppColors.text
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
    }
    ListView {
        objectName: "desktopLibraryPaneList"
        anchors.top: titleBar.bottom
        width: parent.width - 1
        height: parent.height - titleBar.height
        clip: true
        model: pane.controller ? pane.controller.shelfRows : []
        delegate: Rectangle {
            id: row
            required property var modelData
            readonly property bool open: modelData.key === pane.novelKey
            width: ListView.view.width
            height: 67
            color: open ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                        : hover.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.04) : "transparent"
            Behavior on color { ColorAnimation { duration: AppColors.eink || UiSwitches.animationsDisabled ? 0 : 200 } }
            Accessible.role: Accessible.Button
            Accessible.name: modelData.title
            Accessible.selected: open
            HoverHandler { id: hover; enabled: !row.open }
            TapHandler { enabled: !row.open; onTapped: pane.controller.goToNovel(row.modelData.key) }
            Rectangle {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 34; height: 51; radius: 3
                color: AppColors.surfaceRaised
                clip: true
                NovelCoverImage {
                    anchors.fill: parent
                    radius: parent.radius
                    coverUrl: row.modelData.coverUrl || ""
                    cdnCoverUrl: row.modelData.cdnCoverUrl || ""
                    localPath: row.modelData.coverPath || ""
                    cacheWidth: 102
                }
            }
            Column {
                x: 20 + 34 + 12
                width: row.width - x - 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.modelData.displayTitle || row.modelData.title
                    font.pixelSize: 13; font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    text: row.modelData.chapterText
                    font.family: AppTheme.monoFamily; font.pixelSize: 11
                    color: AppColors.textMuted
                }
            }
        }
    }
}
