import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// The reply being written to a comment or to a reply under it. Closes with the posted reply; the comment's
// count and open thread follow even if it was dismissed meanwhile.
Item {
    id: root
    objectName: "replyComposerSheet"
    property string commentId
    property string nickname
    property string replyToId
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 24

    Component.onCompleted: {
        const p = CommentSheets.pending
        commentId = p.commentId || ""
        nickname = p.nickname || ""
        replyToId = p.replyToId || ""
        field.forceActiveFocus()
    }

    CommentComposerModel {
        id: draft
        kind: "reply"
        commentId: root.commentId
        replyToId: root.replyToId
        onPosted: result => Sheets.close(root, result)
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16; topMargin: 10 }
        spacing: 10
        SheetHandleBox {
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            objectName: "replyingTo"
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("communityReplyingTo", root.nickname)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 18
            color: AppColors.text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            CommunityAvatar {
                Layout.alignment: Qt.AlignTop
                objectName: "ownAvatar"
                emoji: draft.avatarEmoji
                author: CommunityViews.ownLook
                size: 32
            }
            // Two lines at first, growing to six; a longer text scrolls inside the field.
            ScrollView {
                Layout.fillWidth: true
                Layout.minimumHeight: 2 * 20 + 16
                Layout.maximumHeight: 6 * 20 + 16
                Layout.preferredHeight: field.implicitHeight
                TextArea {
                    id: field
                    // Outlined: the hairline colour, the accent while focused.
                    background: Rectangle { radius: 8; color: "transparent"; border.color: field.activeFocus ? AppColors.accent : AppColors.hairline }
                    leftPadding: 10
                    rightPadding: 10
                    objectName: "replyField"
                    placeholderText: AppLocalizations.of.tr("communityReplyHint")
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 14
                    onTextChanged: {
                        // The field refuses what goes past the limit, as typed or pasted.
                        const kept = draft.keptLength(text)
                        if (kept < length)
                            remove(kept, length)
                        draft.text = text
                    }
                }
            }
        }
        RowLayout {
            objectName: "replyActions"
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "replyError"
                Layout.fillWidth: true
                text: draft.error
                textFormat: Text.PlainText
                color: "#C97B6B"
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AccentButton {
                objectName: "replySend"
                enabled: draft.canSubmit
                text: draft.sending ? "" : AppLocalizations.of.tr("socialReplyAction")
                onClicked: draft.submit()
                StyledBusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: draft.sending; visible: running }
            }
        }
    }
}
