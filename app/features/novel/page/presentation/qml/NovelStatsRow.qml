import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Novel.Chapters
import Velmora.Novel.Page

// Three cells: the chapter count, the chapters read (reading position and marks) and the status word.
Item {
    id: root
    objectName: "statsRow"
    property NovelDetailState pageState
    readonly property int readCount: readWatch.readCount
    height: 72

    ChapterReadCountWatch {
        id: readWatch
        novelKey: root.pageState.novelKey
        chapterCount: root.pageState.chapterCount
    }

    Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
    Rectangle { y: parent.height - 1; width: parent.width; height: 1; color: AppColors.hairline }
    Row {
        anchors.fill: parent
        Repeater {
            model: [
                { label: AppLocalizations.of.tr("downloadsStatChapters"), value: String(root.pageState.chapterCount), accent: false, numeric: true },
                { label: AppLocalizations.of.tr("libraryStatRead"), value: String(root.readCount), accent: true, numeric: true },
                { label: AppLocalizations.of.tr("libraryStatStatus"), value: root.pageState.statusWord, accent: false, numeric: false }
            ]
            delegate: Item {
                required property var modelData
                required property int index
                width: root.width / 3
                height: root.height
                Rectangle {
                    visible: index > 0
                    width: 1
                    height: parent.height - 24
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppColors.hairline
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label.toUpperCase()
                        font: AppTheme.font(AppTheme.monoFamily, 9, 500, AppTheme.tracking(0.8, text))
                        color: AppColors.textMuted
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "statValue" + index
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.value
                        font: modelData.numeric ? AppTheme.font(AppTheme.monoFamily, 22, 500) : AppTheme.font(AppTheme.sansFamily, 15, 500)
                        color: modelData.accent ? AppColors.accentInk : AppColors.text
                    }
                }
            }
        }
    }
}
