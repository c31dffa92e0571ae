import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Novel.Chapters

// Renaming a chapter: the field holds the title shown; "Use original title" (only with a title of the user's
// own) clears it; Save stores the trimmed text. The dialog shows once the chapter's row has been read.
Dialog {
    id: dialog
    property string novelKey
    property int chapterIdx: 0
    property string titleShown
    signal finished()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    title: AppLocalizations.of.tr("libraryChapterRename")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ChapterRenameRequest {
        id: request
        novelKey: dialog.novelKey
        chapterIdx: dialog.chapterIdx
        titleShown: dialog.titleShown
        onLoaded: { field.text = dialog.titleShown; dialog.open(); field.forceActiveFocus(); field.selectAll() }
        onDone: dialog.finished()
    }
    property bool answered: false

    function start() { request.load() }
    function answer(value) {
        if (answered)
            return
        answered = true
        close()
        request.finish(value)
    }
    onClosed: if (!answered) { answered = true; request.finish(null) }

    contentItem: TextField {
        id: field
        objectName: "renameField"
        placeholderText: AppLocalizations.of.tr("libraryChapterNumber", dialog.chapterIdx + 1)
        onAccepted: dialog.answer(text)
    }
    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "renameReset"
            visible: request.hasCustomTitle
            flat: true
            text: AppLocalizations.of.tr("libraryChapterRenameReset")
            palette.buttonText: AppColors.textMuted
            onClicked: dialog.answer("")
            DialogButtonBox.buttonRole: DialogButtonBox.ResetRole
        }
        Button {
            flat: true
            text: AppLocalizations.of.tr("commonCancel")
            onClicked: dialog.answer(null)
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "renameSave"
            highlighted: true
            text: AppLocalizations.of.tr("commonSave")
            onClicked: dialog.answer(field.text)
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
