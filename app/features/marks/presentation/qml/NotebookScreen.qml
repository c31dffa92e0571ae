import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// One novel's or book's notebook: chapter by chapter its note and its highlights, narrowed to one chapter or
// not, with the Markdown export.
Rectangle {
    id: screen
    objectName: "notebookScreen"
    property var args: ({})
    readonly property string novelKey: args.novelKey || ""
    readonly property var onOpenMark: typeof args.onOpenMark === "function" ? args.onOpenMark : null
    property NotebookModel model: NotebookModel {
        novelKey: screen.novelKey
        chapter: screen.args.chapter === undefined || screen.args.chapter === null ? -1 : screen.args.chapter
    }
    color: AppColors.background

    HighlightEdits { id: highlightEdits }

    function tr(key, a) { return a === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, a) }
    function openMark(idx, hl) {
        if (onOpenMark === null) {
            screen.model.openReader(novelKey, idx, hl === undefined ? null : hl)
            return
        }
        const go = onOpenMark
        MarksNav.back()
        go(idx, hl === undefined ? null : hl)
    }
    function editNote(chapter) {
        MarksSheets.showChapterNoteSheet(screen, chapter.idx, chapter.title, novelKey,
                                         function () { screen.openMark(chapter.idx, null) })
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // App bar
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            ToolButton {
                contentItem: AppIcon { name: "arrow_back"; size: 22; color: AppColors.text }
                onClicked: MarksNav.back()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                // Fills the bar so the export action keeps to its end also when there is no book title line.
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: screen.tr("notebookTitle")
                    color: AppColors.text
                    font: AppTheme.font(AppTheme.serifFamily, 22)
                }
                Text {
                    Layout.fillWidth: true
                    visible: screen.model.title !== ""
                    text: screen.model.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppColors.textMuted
                    font: AppTheme.font(AppTheme.sansFamily, 13)
                }
            }
            ToolButton {
                id: exportButton
                objectName: "notebookExport"
                visible: screen.model.chapters.length > 0
                contentItem: AppIcon { name: "ios_share"; size: 20; color: MarksNav.accentInk(AppColors.accentText, AppColors.dark) }
                ToolTip.visible: hovered
                ToolTip.text: screen.tr("marksExportNotes")
                onClicked: exportMenu.open()
                Menu {
                    id: exportMenu
                    // Opened from the header's trailing button: under it, its right edge on the button's.
                    x: exportButton.width - width
                    y: exportButton.height
                    MenuItem {
                        objectName: "exportMarkdown"
                        contentItem: RowLayout {
                            spacing: 12
                            AppIcon { objectName: "exportMarkdownIcon"; name: "notes"; size: 20; color: AppColors.textSecondary }
                            ColumnLayout {
                                spacing: 2
                                Text { textFormat: Text.PlainText; text: screen.tr("notebookShareAsMarkdown"); color: AppColors.text; font: AppTheme.font(AppTheme.sansFamily, 14) }
                                Text { textFormat: Text.PlainText; text: screen.tr("notebookShareAsMarkdownHint"); color: AppColors.textMuted; font: AppTheme.font(AppTheme.sansFamily, 12) }
                            }
                        }
                        onTriggered: screen.model.exportMarkdown()
                    }
                }
            }
        }

        PaneState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            loaded: !screen.model.loading
            error: screen.model.error
            empty: screen.model.chapterIndexes.length === 0
            icon: "menu_book"
            title: screen.tr("readerNoHighlightsYet")
            hint: screen.tr("readerHighlightsEmptyHint")

            Flickable {
                id: flick
                anchors.fill: parent
                contentHeight: body.implicitHeight + 32
                boundsBehavior: Flickable.DragOverBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}
                ColumnLayout {
                    id: body
                    width: Math.min(flick.width - 32, 760)
                    x: (flick.width - width) / 2
                    spacing: 12
                    // Filter bar
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Button {
                            font.capitalization: Font.MixedCase
                            objectName: "notebookChapterChip"
                            flat: true
                            readonly property bool chosen: screen.model.chapter >= 0
                            text: chosen ? screen.tr("libraryChapterNumber", screen.model.chapter + 1) : screen.tr("readerFilterAllChapters")
                            readonly property color ink: chosen ? MarksNav.accentInk(AppColors.accentText, AppColors.dark) : AppColors.text
                            Material.foreground: ink
                            // A chip: the book icon and the filter's words in a rounded border, all in the accent
                            // while a chapter is chosen.
                            background: Rectangle {
                                implicitHeight: 34
                                radius: 17
                                color: "transparent"
                                border.width: 1
                                border.color: parent.chosen ? parent.ink : AppColors.border
                            }
                            contentItem: RowLayout {
                                spacing: 6
                                AppIcon { objectName: "chipIcon"; name: "menu_book"; size: 16; color: parent.parent.ink }
                                Text {
                                    textFormat: Text.PlainText
                                    text: parent.parent.text
                                    color: parent.parent.ink
                                    font: AppTheme.font(AppTheme.sansFamily, 13)
                                }
                            }
                            onClicked: MarksSheets.pickChapter(screen, screen.model.chapterIndexes, screen.model.chapter,
                                                               chapterIdx => screen.model.chapter = chapterIdx)
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            textFormat: Text.PlainText
                            text: screen.tr("readerHighlightCount", screen.model.highlightCount) + " \u00B7 "
                                  + screen.tr("notebookNoteCount", screen.model.noteCount)
                            horizontalAlignment: Text.AlignRight
                            color: AppColors.textMuted
                            font: AppTheme.font(AppTheme.monoFamily, 11)
                        }
                    }
                    Repeater {
                        model: screen.model.chapters
                        ColumnLayout {
                            id: section
                            required property var modelData
                            objectName: "nb-ch-" + modelData.idx
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                Layout.fillWidth: true
                                Accessible.role: Accessible.Heading
                                textFormat: Text.StyledText
                                wrapMode: Text.Wrap
                                text: ComponentRules.escaped(screen.tr("libraryChapterNumber", section.modelData.idx + 1))
                                      + (section.modelData.title !== ""
                                         ? "&nbsp;&nbsp;<font color='" + AppColors.textSecondary + "'>" + ComponentRules.escaped(section.modelData.title) + "</font>" : "")
                                color: AppColors.text
                                font: AppTheme.font(AppTheme.serifFamily, 19)
                            }
                            // The chapter's note, or a way to write one
                            Rectangle {
                                Layout.fillWidth: true
                                visible: section.modelData.note !== null && section.modelData.note !== undefined
                                implicitHeight: noteColumn.implicitHeight + 24
                                radius: 10
                                color: AppColors.surfaceRaised
                                ColumnLayout {
                                    id: noteColumn
                                    x: 12; y: 12
                                    width: parent.width - 24
                                    RowLayout {
                                        Layout.fillWidth: true
                                        AppIcon { name: "sticky_note_2"; size: 14; color: MarksNav.accentInk(AppColors.accentText, AppColors.dark) }
                                        Text {
                                            textFormat: Text.PlainText
                                            Layout.fillWidth: true
                                            text: screen.tr("marksExportChapterNote").toUpperCase()
                                            color: MarksNav.accentInk(AppColors.accentText, AppColors.dark)
                                            font: AppTheme.font(AppTheme.monoFamily, 11, 600, AppTheme.tracking(1.0, text))
                                        }
                                        AppIcon { name: "edit"; size: 14; color: AppColors.textMuted }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: section.modelData.noteBody
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        color: AppColors.text
                                        font: AppTheme.font(AppTheme.serifFamily, 15)
                                    }
                                }
                                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.editNote(section.modelData) }
                            }
                            ToolButton {
                                visible: section.modelData.note === null || section.modelData.note === undefined
                                contentItem: RowLayout {
                                    AppIcon { name: "note_add"; size: 16; color: MarksNav.accentInk(AppColors.accentText, AppColors.dark) }
                                    Text { textFormat: Text.PlainText; text: screen.tr("readerChapterNoteAdd"); color: MarksNav.accentInk(AppColors.accentText, AppColors.dark); font: AppTheme.font(AppTheme.sansFamily, 13) }
                                }
                                onClicked: screen.editNote(section.modelData)
                            }
                            Repeater {
                                model: section.modelData.highlights
                                SwipeDeleteRow {
                                    id: nbRow
                                    required property var modelData
                                    objectName: "nb-dismiss-" + modelData.id
                                    Layout.fillWidth: true
                                    confirm: function (done) { MarksSheets.confirmDeleteHighlight(screen, done) }
                                    onDeleteConfirmed: highlightEdits.remove(modelData.id)
                                    HighlightRow {
                                        objectName: "nb-hl-" + nbRow.modelData.id
                                        width: nbRow.width
                                        item: nbRow.modelData
                                        onClicked: MarksSheets.showHighlightNoteSheet(screen, item)
                                        onMenuRequested: MarksSheets.showHighlightDetail(screen, item, function (idx, hl) {
                                            screen.openMark(idx, hl)
                                        })
                                    }
                                }
                            }
                            Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline }
                        }
                    }
                }
            }
        }
    }
}
