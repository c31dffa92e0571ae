import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The series group sheet: one row per saved copy, the head first; a row opens that copy, the pin sets the
// group's default source.
Popup {
    id: popup
    property ShelfGroupSheetModel sheet: null
    modal: true
    // Centred below the window's caption strip, as the adaptive sheet's dialog stands.
    parent: Overlay.overlay
    x: ((parent ? parent.width : width) - width) / 2
    y: UiSwitches.windowTopInset + ((parent ? parent.height - UiSwitches.windowTopInset : height) - height) / 2
    width: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 0, -1)
    readonly property real roomHeight: parent ? Math.max(0, parent.height - UiSwitches.windowTopInset) : 0
    height: Math.min(showing.implicitHeight + 32, ComponentRules.sheetDialogMaxHeight(roomHeight, true))
    padding: 16
    // Shown as every sheet is (the adaptive sheet's dialog): 560 wide at most and never within 24 of the
    // window's sides, corners at 16 with a soft shadow, over the sheets' dimmed barrier.
    readonly property real cornerRadius: 16
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 138 / 255) }
    background: Item {
        RectangularGlow {
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: popup.cornerRadius + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle { anchors.fill: parent; radius: popup.cornerRadius; color: AppColors.background }
    }
    // Made for each opening: another group's sheet starts at its top, not where the last one was scrolled.
    contentItem: ShowingContent {
        id: showing
        shownIn: popup
        sourceComponent: Flickable {
            objectName: "groupSheetScroll"
            implicitHeight: body.implicitHeight
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: body
                width: parent.width
                spacing: 8
                // The head's cover beside its title (as the shelf shows it) and the count of its sources.
                Row {
                    width: parent.width
                    spacing: 12
                    Rectangle {
                        width: 44; height: 66; radius: 4
                        clip: true
                        color: AppColors.surfaceRaised
                        NovelCoverImage {
                            anchors.fill: parent
                            radius: parent.radius
                            coverUrl: popup.sheet ? popup.sheet.cover.coverUrl : ""
                            cdnCoverUrl: popup.sheet ? popup.sheet.cover.cdnCoverUrl : ""
                            localPath: popup.sheet ? popup.sheet.cover.coverPath || "" : ""
                            title: popup.sheet ? popup.sheet.cover.title : ""
                            author: popup.sheet ? popup.sheet.cover.author : ""
                        }
                    }
                    Column {
                        width: parent.width - 44 - 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: popup.sheet ? popup.sheet.title : ""
                            wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                            font.family: AppTheme.serifFamily; font.pixelSize: 20
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: popup.sheet ? AppLocalizations.of.tr("libraryGroupSourcesSubtitle", popup.sheet.count) : ""
                            font.pixelSize: 12
                            color: AppColors.textMuted
                        }
                    }
                }
                Repeater {
                    model: popup.sheet ? popup.sheet.rows : []
                    Rectangle {
                        width: body.width
                        height: 54
                        radius: 10
                        color: AppColors.surfaceRaised
                        SourceFavicon {
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            size: 26
                            name: modelData.source
                            faviconUrl: LibrarySourceFavicons.revision >= 0 ? LibrarySourceFavicons.of(modelData.host) : ""
                        }
                        Column {
                            x: 46
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 46 - 70
                            Row {
                                spacing: 6
                                Text { textFormat: Text.PlainText; text: modelData.source; font.pixelSize: 13; font.weight: Font.DemiBold; color: AppColors.text; elide: Text.ElideRight }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: modelData.badge.length > 0
                                    text: AppLocalizations.of.tr(modelData.badge === "default" ? "libraryGroupDefaultBadge" : "libraryGroupReadingHere")
                                    font.pixelSize: 10
                                    color: AppColors.accentText
                                }
                                Text { textFormat: Text.PlainText; visible: modelData.newCount > 0; text: "+" + modelData.newCount; font.pixelSize: 11; color: AppColors.accentInk }
                            }
                            Row {
                                spacing: 8
                                Text { textFormat: Text.PlainText; text: modelData.chapterText; font.family: AppTheme.monoFamily; font.pixelSize: 10; color: AppColors.textMuted }
                                Text {
                                    objectName: "groupRowAge"
                                    textFormat: Text.PlainText
                                    visible: modelData.age.length > 0
                                    text: modelData.age
                                    font.family: AppTheme.monoFamily; font.pixelSize: 10
                                    color: AppColors.textMuted
                                }
                            }
                        }
                        // Filled in the accent on the pinned copy, outlined on the others.
                        OutlinedGlyph {
                            objectName: "groupRowPin"
                            visible: popup.sheet !== null && popup.sheet.canPin
                            anchors.right: parent.right; anchors.rightMargin: 36
                            anchors.verticalCenter: parent.verticalCenter
                            name: "push_pin"
                            filled: modelData.pinned === true
                            size: 18
                            color: modelData.pinned ? AppColors.accent : AppColors.textSecondary
                            ToolTip.visible: pinHover.hovered
                            ToolTip.text: AppLocalizations.of.tr(modelData.pinned ? "libraryGroupClearDefault" : "libraryGroupSetDefault")
                            HoverHandler { id: pinHover }
                            TapHandler { onTapped: popup.sheet.togglePin(modelData.key) }
                        }
                        AppIcon {
                            anchors.right: parent.right; anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"; size: 18; color: AppColors.textMuted
                        }
                        TapHandler { onTapped: { popup.close(); popup.sheet.choose(modelData.key) } }
                    }
                }
            }
        }
    }
}
