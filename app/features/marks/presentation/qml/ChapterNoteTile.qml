import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// One chapter note row: "CH. n · title", the note in up to three lines, and a menu to edit, go to the chapter
// (when offered) or delete after a question. Swiped from its end towards its start it asks the same question,
// and only a yes deletes it (a no, or the question dismissed, springs the row back).
SwipeDeleteRow {
    id: tile
    property var item: ({})
    property bool canGoToChapter: false
    signal openRequested()
    signal goToChapterRequested()
    signal deleteRequested()
    objectName: "chapter-note-" + (item.id !== undefined ? item.id : "")
    width: ListView.view ? ListView.view.width : implicitWidth
    confirm: function (done) { askDelete.ask(done) }
    onDeleteConfirmed: deleteRequested()

    ItemDelegate {
        width: tile.width
        onClicked: tile.openRequested()
        contentItem: RowLayout {
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    readonly property string title: (tile.item.chapterTitle || "").trim()
                    text: AppLocalizations.of.tr("readerChapterLabelShort", tile.item.chapterIdx + 1).toUpperCase()
                          + (title !== "" ? " \u00B7 " + title : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: MarksNav.accentInk(AppColors.accentText, AppColors.dark)
                    font: AppTheme.font(AppTheme.monoFamily, 11, 600, AppTheme.tracking(1.0, text))
                }
                Text {
                    Layout.fillWidth: true
                    text: tile.item.body || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: AppColors.text
                    font: AppTheme.font(AppTheme.serifFamily, 15)
                }
            }
            ToolButton {
                contentItem: AppIcon { name: "more_vert"; size: 18; color: AppColors.textSecondary }
                onClicked: menu.open()
                Menu {
                    id: menu
                    // Under the row's trailing button, its right edge on the button's.
                    x: parent.width - width
                    y: parent.height
                    MenuItem { text: AppLocalizations.of.tr("readerEditNote"); onTriggered: tile.openRequested() }
                    MenuItem {
                        text: AppLocalizations.of.tr("readerChapterNoteGoToChapter")
                        visible: tile.canGoToChapter
                        height: visible ? implicitHeight : 0
                        onTriggered: tile.goToChapterRequested()
                    }
                    MenuItem {
                        text: AppLocalizations.of.tr("commonDelete")
                        onTriggered: askDelete.ask(function (ok) { if (ok) tile.deleteRequested() })
                    }
                }
            }
        }
    }
    // "Delete note?": `then(true)` only for Delete; Cancel or any other way out answers false.
    AppDialog {
        id: askDelete
        objectName: "chapterNoteTileConfirm"
        property var then: null
        property bool chose: false
        function ask(answer) { then = answer; chose = false; open() }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: AppLocalizations.of.tr("readerChapterNoteDeleteTitle")
        Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("readerChapterNoteDeleteBody"); wrapMode: Text.Wrap; width: 280 }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("commonDelete")
                flat: true
                objectName: "chapterNoteTileDelete"
                Material.foreground: "#C97B6B"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: chose = true
        onClosed: {
            const answer = then
            then = null
            if (answer)
                answer(chose)
        }
    }
}
