import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme

// The chapter filter's choice, as a dialog over the window: "All chapters", then every chapter that has marks,
// the current one checked in the accent. A choice closes it and is handed to `chosen`; closing it otherwise
// changes nothing.
Popup {
    id: picker
    objectName: "chapterPicker"
    // Chapter indexes, ascending; `current` is -1 for all chapters.
    property var chapters: []
    property int current: -1
    signal chosen(int chapterIdx)
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 8
    width: Math.min(360, (parent ? parent.width : 400) - 48)
    background: Rectangle { radius: 16; color: AppColors.surface }
    contentItem: ListView {
        id: list
        clip: true
        implicitHeight: Math.min(contentHeight, (picker.parent ? picker.parent.height : 600) * 0.6)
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
            onClicked: {
                const idx = modelData
                picker.close()
                picker.chosen(idx)
            }
        }
    }
}
