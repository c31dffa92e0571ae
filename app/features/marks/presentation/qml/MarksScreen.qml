import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// The marks tab: every highlight, bookmark and chapter note of the library, one kind at a time, grouped by
// book, with a search over their texts and titles.
Rectangle {
    id: screen
    objectName: "marksScreen"
    property var args: ({})
    property MarksScreenModel model: MarksScreenModel {}
    color: AppColors.background

    function tr(key, a) { return a === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, a) }

    HighlightEdits { id: highlightEdits }

    RenameBookmarkDialog {
        id: renameDialog
        property var item: null
        onSubmitted: name => { if (name !== item.label) screen.model.renameBookmark(item.id, name) }
    }

    ColumnLayout {
        id: column
        width: Math.min(parent.width - 32, 760)
        x: (parent.width - width) / 2
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 20
        spacing: 12

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: screen.tr("marksTitle")
            elide: Text.ElideRight
            color: AppColors.text
            font: AppTheme.font(AppTheme.serifFamily, 28)
        }

        // Kind switcher
        Rectangle {
            Layout.fillWidth: true
            height: 40
            radius: 12
            color: "transparent"
            border.color: AppColors.border
            border.width: 1
            RowLayout {
                anchors.fill: parent
                anchors.margins: 3
                spacing: 3
                Repeater {
                    model: ["readerHighlightsTab", "readerBookmarksTab", "readerNotesTab"]
                    Rectangle {
                        id: segment
                        required property string modelData
                        required property int index
                        readonly property bool selected: screen.model.kind === index
                        readonly property int count: screen.model.counts[index]
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        radius: 9
                        objectName: "marksKind-" + index
                        color: selected ? AppColors.accentDim : "transparent"
                        Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 180 } }
                        // A segment is a choice among three, reached by Tab and picked by Space or Enter.
                        activeFocusOnTab: true
                        border.width: activeFocus ? 2 : 0
                        border.color: AppColors.accent
                        Keys.onSpacePressed: screen.model.kind = index
                        Keys.onReturnPressed: screen.model.kind = index
                        Keys.onEnterPressed: screen.model.kind = index
                        Accessible.role: Accessible.Button
                        Accessible.name: label.text
                        Accessible.selected: selected
                        Accessible.onPressAction: screen.model.kind = index
                        Text {
                            textFormat: Text.PlainText
                            id: label
                            anchors.centerIn: parent
                            width: parent.width - 8
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: screen.tr(segment.modelData) + (segment.count >= 0 ? " \u00B7 " + segment.count : "")
                            color: segment.selected ? MarksNav.accentInk(AppColors.accentText, AppColors.dark) : AppColors.textSecondary
                            font: AppTheme.font(AppTheme.sansFamily, 13, segment.selected ? 600 : 400)
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: screen.model.kind = segment.index
                        }
                    }
                }
            }
        }

        // Search
        TextField {
            id: search
            objectName: "marksSearch"
            background: FilledFieldBackground {}
            topPadding: 12
            bottomPadding: 12
            Layout.fillWidth: true
            text: screen.model.query
            placeholderText: screen.tr("marksSearchHint")
            leftPadding: 36
            rightPadding: clear.visible ? 36 : 12
            inputMethodHints: Qt.ImhNoPredictiveText
            onTextChanged: screen.model.query = text
            AppIcon { name: "search"; size: 18; color: AppColors.textMuted; x: 10; anchors.verticalCenter: parent.verticalCenter }
            ToolButton {
                id: clear
                visible: search.text !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "close"; size: 16; color: AppColors.textMuted }
                ToolTip.visible: hovered
                ToolTip.text: screen.tr("commonDelete")
                Accessible.name: screen.tr("commonDelete")
                onClicked: search.text = ""
            }
        }

        PaneState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            loaded: !screen.model.loading
            error: screen.model.error
            empty: screen.model.counts[screen.model.kind] === 0
            icon: ["format_paint", "bookmark_border", "sticky_note_2"][screen.model.kind]
            title: screen.tr(["readerNoHighlightsYet", "readerNoBookmarksYet", "readerNoChapterNotesYet"][screen.model.kind])
            hint: screen.tr(["readerHighlightsEmptyHint", "marksBookmarksEmptyHint", "marksNotesEmptyHint"][screen.model.kind])

            Text {
                anchors.centerIn: parent
                width: parent.width - 32
                visible: screen.model.groups.length === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.tr("marksNoMatches", screen.model.query.trim())
                textFormat: Text.PlainText
                color: AppColors.textMuted
            }
            PlaceKeepingListView {
                id: list
                objectName: "marksList"
                // Another kind or another search is a new list, read from its top.
                Connections {
                    target: screen.model
                    function onKindChanged() { list.startOver() }
                    function onQueryChanged() { list.startOver() }
                }
                anchors.fill: parent
                clip: true
                visible: screen.model.groups.length > 0
                boundsBehavior: Flickable.DragOverBounds
                onMovementStarted: forceActiveFocus()
                model: screen.model.groups
                footer: Item { height: 24 }
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    id: group
                    required property var modelData
                    readonly property var owner: modelData.owner
                    width: list.width
                    // Group header
                    RowLayout {
                        width: parent.width
                        height: 52
                        spacing: 10
                        Accessible.role: Accessible.Heading
                        Rectangle {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 34
                            radius: 3
                            clip: true
                            color: AppColors.surfaceRaised
                            AppIcon {
                                visible: group.owner.removed
                                anchors.centerIn: parent
                                name: "delete"; size: 16; color: AppColors.textMuted
                            }
                            NovelCoverImage {
                                visible: !group.owner.removed
                                anchors.fill: parent
                                radius: parent.radius
                                coverUrl: group.owner.coverUrl || ""
                                localPath: group.owner.coverPath || ""
                                cdnCoverUrl: group.owner.cdnCoverUrl || ""
                                title: group.owner.title || ""
                                cacheWidth: 96
                                iconSize: 12
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: group.owner.removed ? screen.tr("downloadsRemovedFromLibrary") : group.owner.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: group.owner.removed ? AppColors.textMuted : AppColors.text
                            font: AppTheme.font(AppTheme.serifFamily, 17)
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: group.modelData.entries.length
                            color: AppColors.textMuted
                            font: AppTheme.font(AppTheme.monoFamily, 12)
                        }
                        ToolButton {
                            visible: !group.owner.removed && screen.model.kind !== 1
                            contentItem: AppIcon { name: "menu_book"; size: 18; color: MarksNav.accentInk(AppColors.accentText, AppColors.dark) }
                            ToolTip.visible: hovered
                            ToolTip.text: screen.tr("notebookTitle")
                            onClicked: MarksNav.openNotebook(group.owner.novelKey, -1, null)
                        }
                    }
                    Repeater {
                        model: group.modelData.entries
                        Column {
                            id: entry
                            required property var modelData
                            required property int index
                            width: group.width
                            Rectangle { width: parent.width; height: 1; color: AppColors.hairline; visible: entry.index > 0 }
                            Loader {
                                width: parent.width
                                sourceComponent: [highlightEntry, bookmarkEntry, noteEntry][screen.model.kind]
                                property var markItem: entry.modelData
                                property var markOwner: group.owner
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: highlightEntry
        SwipeDeleteRow {
            id: swipeRow
            readonly property var markItem: parent ? parent.markItem : ({})
            readonly property var markOwner: parent ? parent.markOwner : ({})
            objectName: "hl-" + markItem.id
            width: parent ? parent.width : 0
            confirm: function (done) { MarksSheets.confirmDeleteHighlight(screen, done) }
            onDeleteConfirmed: highlightEdits.remove(markItem.id)
            HighlightTile {
                width: swipeRow.width
                item: swipeRow.markItem
                onTapped: screen.model.openPlace(swipeRow.markOwner, item.chapterIdx, null, item.startOffset)
                onMenuRequested: {
                    const owner = swipeRow.markOwner
                    MarksSheets.showHighlightDetail(screen, item, function (idx, hl) {
                        screen.model.openPlace(owner, idx, null, hl)
                    })
                }
            }
        }
    }
    Component {
        id: bookmarkEntry
        BookmarkTile {
            item: parent ? parent.markItem : ({})
            width: parent ? parent.width : 0
            onClicked: screen.model.openPlace(parent.markOwner, item.chapterIdx, item.scrollPercent, null)
            onRenameRequested: {
                renameDialog.item = item
                renameDialog.initialText = item.label !== "" ? item.label : screen.tr("readerActionBookmark")
                renameDialog.open()
            }
            onDeleteRequested: screen.model.deleteBookmark(item.id)
        }
    }
    Component {
        id: noteEntry
        ChapterNoteTile {
            id: noteTile
            readonly property var ownerMap: parent ? parent.markOwner : ({})
            readonly property var goTo: ownerMap.removed ? null
                                        : function () { screen.model.openPlace(noteTile.ownerMap, noteTile.item.chapterIdx, null, null) }
            item: parent ? parent.markItem : ({})
            width: parent ? parent.width : 0
            canGoToChapter: goTo !== null
            onOpenRequested: MarksSheets.showChapterNoteSheet(screen, item.chapterIdx, item.chapterTitle, item.novelKey, goTo)
            onGoToChapterRequested: goTo()
            onDeleteRequested: screen.model.deleteNote(item.novelKey, item.chapterIdx)
        }
    }
}
