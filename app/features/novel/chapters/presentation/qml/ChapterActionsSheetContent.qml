import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Novel.Chapters

// The chapter actions sheet: the chapter's number and title, then the marks, rename, and for web novels
// reload and report with their hints. A tap closes the sheet first, then runs the action.
Column {
    id: content
    readonly property var args: ChapterSheets.pending
    readonly property var chapter: args ? args.chapter : ({})
    width: parent ? parent.width : 400
    topPadding: 18
    bottomPadding: 12

    Column {
        x: 20
        width: content.width - 40
        spacing: 2
        Text {
            textFormat: Text.PlainText
            objectName: "sheetChapterNumber"
            text: ChapterActions.paddedNumber(content.chapter.chapterIdx || 0)
            font.family: AppTheme.monoFamily
            font.pixelSize: 12
            color: AppColors.textMuted
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: content.chapter.title || ""
            font.family: AppTheme.sansFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: AppColors.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Item { width: 1; height: 10 }
    Rectangle { width: content.width; height: 1; color: AppColors.hairline }

    Repeater {
        model: ChapterActions.entries(content.chapter)
        delegate: Column {
            required property var modelData
            required property int index
            readonly property var entries: ChapterActions.entries(content.chapter)
            width: content.width
            Rectangle {
                visible: index > 0 && !modelData.marks && entries[index - 1].marks
                width: content.width
                height: visible ? 1 : 0
                color: AppColors.hairline
            }
            ItemDelegate {
                objectName: "action_" + modelData.id
                width: content.width
                height: modelData.hintKey ? 58 : 46
                leftPadding: 20
                rightPadding: 20
                contentItem: Row {
                    spacing: 16
                    AppIcon {
                        name: modelData.icon
                        size: 20
                        color: AppColors.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: content.width - 96
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr(modelData.labelKey)
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: !!modelData.hintKey
                            width: parent.width
                            text: modelData.hintKey ? AppLocalizations.of.tr(modelData.hintKey) : ""
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            color: AppColors.textMuted
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
                onClicked: {
                    const id = modelData.id
                    const a = content.args
                    Sheets.close(content)
                    Qt.callLater(() => ChapterSheets.runAction(a.context, a.chapter, id, a.onReloadChapter))
                }
            }
        }
    }
}
