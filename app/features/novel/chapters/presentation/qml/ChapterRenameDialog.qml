import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Novel.Chapters

// Renaming a chapter: the field holds the title shown; "Use original title" (only with a title of the user's
// own) clears it; Save stores the trimmed text; Enter in the field saves too. The dialog shows once the
// chapter's row has been read.
Popup {
    id: dialog
    property string novelKey
    property int chapterIdx: 0
    property string titleShown
    property bool answered: false
    signal finished()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 22
    width: Math.min(440, (parent ? parent.width : 440) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    background: Rectangle { radius: 16; color: AppColors.surface; border.color: AppColors.hairline; border.width: 1 }

    ChapterRenameRequest {
        id: request
        novelKey: dialog.novelKey
        chapterIdx: dialog.chapterIdx
        titleShown: dialog.titleShown
        onLoaded: { field.text = dialog.titleShown; dialog.open(); field.forceActiveFocus(); field.selectAll() }
        onDone: dialog.finished()
    }

    function start() { request.load() }
    function answer(value) {
        if (answered)
            return
        answered = true
        close()
        request.finish(value)
    }
    onClosed: if (!answered) { answered = true; request.finish(null) }

    contentItem: Column {
        spacing: 16
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("libraryChapterRename")
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: AppColors.text
        }
        TextField {
            id: field
            objectName: "renameField"
            width: parent.width
            color: AppColors.text
            placeholderText: AppLocalizations.of.tr("libraryChapterNumber", dialog.chapterIdx + 1)
            placeholderTextColor: AppColors.textMuted
            selectByMouse: true
            selectionColor: AppColors.accentDim
            selectedTextColor: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            background: Rectangle {
                implicitHeight: 44
                radius: 10
                color: AppColors.surfaceRaised
                border.color: field.activeFocus ? AppColors.accent : AppColors.hairline
                border.width: 1
            }
            leftPadding: 12
            rightPadding: 12
            onAccepted: dialog.answer(text)
        }
        Item {
            width: parent.width
            height: 40
            DialogAction {
                objectName: "renameReset"
                visible: request.hasCustomTitle
                text: AppLocalizations.of.tr("libraryChapterRenameReset")
                tint: AppColors.textMuted
                anchors.left: parent.left
                onClicked: dialog.answer("")
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                DialogAction {
                    text: AppLocalizations.of.tr("commonCancel")
                    tint: AppColors.textSecondary
                    onClicked: dialog.answer(null)
                }
                DialogAction {
                    objectName: "renameSave"
                    text: AppLocalizations.of.tr("commonSave")
                    filled: true
                    onClicked: dialog.answer(field.text)
                }
            }
        }
    }

    component DialogAction: AbstractButton {
        id: action
        property color tint: AppColors.accent
        property bool filled: false
        implicitHeight: 40
        implicitWidth: label.implicitWidth + 32
        hoverEnabled: true
        background: Rectangle {
            radius: 20
            color: action.filled ? AppColors.accent : action.hovered ? AppColors.surfaceRaised : "transparent"
        }
        contentItem: Text {
            textFormat: Text.PlainText
            id: label
            text: action.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: action.filled ? AppColors.onAccent : action.tint
        }
    }
}
