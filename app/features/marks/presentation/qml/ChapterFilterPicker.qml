import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// The chapter filter's choice, shown in the shared sheet (MarksSheets.pickChapter): "All chapters", then every
// chapter that has marks, the current one checked in the accent. A choice closes the sheet with its index (-1 for
// all chapters); closing it otherwise changes nothing.
Item {
    id: picker
    objectName: "chapterPicker"
    // Chapter indexes, ascending; `current` is -1 for all chapters.
    property var chapters: []
    property int current: -1
    implicitHeight: list.implicitHeight + 16

    Component.onCompleted: {
        const a = MarksSheets.pending
        chapters = a.chapters || []
        current = a.current === undefined || a.current === null ? -1 : a.current
    }

    ListView {
        id: list
        x: 8; y: 8
        width: picker.width - 16
        height: implicitHeight
        clip: true
        // At most 60 % of the window high; longer lists scroll inside.
        implicitHeight: Math.min(contentHeight, (picker.Window.window ? picker.Window.window.height : 600) * 0.6)
        boundsBehavior: Flickable.StopAtBounds
        model: {
            const out = [-1]
            for (let i = 0; i < picker.chapters.length; ++i)
                out.push(picker.chapters[i])
            return out
        }
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            readonly property bool isCurrent: modelData === picker.current
            objectName: "chapterChoice" + modelData
            width: ListView.view.width
            text: modelData < 0 ? AppLocalizations.of.tr("readerFilterAllChapters")
                                : AppLocalizations.of.tr("libraryChapterNumber", modelData + 1)
            contentItem: RowLayout {
                spacing: 12
                AppIcon {
                    name: entry.modelData < 0 ? "list" : "menu_book"
                    size: 18
                    color: entry.isCurrent ? AppColors.accentText : AppColors.textSecondary
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: entry.text
                    elide: Text.ElideRight
                    color: entry.isCurrent ? AppColors.accentText : AppColors.text
                    font: AppTheme.font(AppTheme.sansFamily, 14, entry.isCurrent ? 600 : 400)
                }
                AppIcon {
                    objectName: "check"
                    visible: entry.isCurrent
                    name: "check"
                    size: 18
                    color: AppColors.accentText
                }
            }
            onClicked: Sheets.close(picker, entry.modelData)
        }
    }
}
