import QtQuick
import QtQuick.Controls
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
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : 420, 440)
    height: Math.min(body.implicitHeight + 32, parent ? parent.height - 64 : 600)
    padding: 16
    background: Rectangle { radius: 18; color: AppColors.background; border.width: 0.5; border.color: AppColors.hairline }
    contentItem: Flickable {
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: parent.width
            spacing: 8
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
                text: popup.sheet ? AppLocalizations.of.tr("libraryGroupSourcesSubtitle", popup.sheet.count) : ""
                font.pixelSize: 12
                color: AppColors.textMuted
            }
            Repeater {
                model: popup.sheet ? popup.sheet.rows : []
                Rectangle {
                    width: body.width
                    height: 54
                    radius: 10
                    color: AppColors.surfaceRaised
                    Rectangle {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 26; height: 26; radius: 6
                        color: AppColors.accentDim
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: modelData.source.charAt(0).toUpperCase(); font.bold: true; color: AppColors.accent }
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
                            Text { textFormat: Text.PlainText; visible: modelData.newCount > 0; text: "+" + modelData.newCount; font.pixelSize: 11; color: AppColors.accent }
                        }
                        Text { textFormat: Text.PlainText; text: modelData.chapterText; font.family: AppTheme.monoFamily; font.pixelSize: 10; color: AppColors.textMuted }
                    }
                    AppIcon {
                        visible: popup.sheet !== null && popup.sheet.canPin
                        anchors.right: parent.right; anchors.rightMargin: 36
                        anchors.verticalCenter: parent.verticalCenter
                        name: "push_pin"
                        size: 18
                        color: modelData.pinned ? AppColors.accent : AppColors.textMuted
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
