import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments
import Velmora.Community.Screens

// A reply to a post, or to one of its replies ("Replying to" its author). Closes with the created reply.
Item {
    id: root
    objectName: "replyComposer"
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    Material.background: AppColors.surface
    Material.accent: AppColors.accent
    property string postId
    property string parentReplyId: ""
    property var mention: null
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 32
    // The field takes the keys as the sheet opens: a focus flag inside the scroll view would stay in its scope.
    Component.onCompleted: field.forceActiveFocus()

    SocialComposerModel {
        id: composer
        postId: root.postId
        parentReplyId: root.parentReplyId
        onReplied: reply => Sheets.close(root, reply)
    }

    Column {
        id: column
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 12
        Text {
            objectName: "replyComposerTitle"
            width: parent.width
            text: root.mention === null || root.mention === undefined ? AppLocalizations.of.tr("socialReplyAction")
                                                                      : AppLocalizations.of.tr("communityReplyingTo", root.mention)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 18
            color: AppColors.text
        }
        Row {
            width: parent.width
            spacing: 10
            CommunityAvatar { objectName: "ownAvatar"; emoji: composer.ownAvatar; author: CommunityViews.ownLook; size: 32 }
            ScrollView {
                width: parent.width - 42
                height: Math.min(Math.max(field.implicitHeight, 72), 180)
                TextArea {
                    id: field
                    objectName: "replyField"
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    placeholderText: AppLocalizations.of.tr("socialHintReplyBody")
                    color: AppColors.text
                    // The field refuses what goes past 4000 characters as the user sees them, as typed or pasted.
                    onTextChanged: {
                        const kept = composer.keptLength(text, 4000)
                        if (kept < length)
                            remove(kept, length)
                    }
                    background: Rectangle { radius: 8; color: "transparent"; border.color: field.activeFocus ? AppColors.accent : AppColors.hairline }
                    leftPadding: 10
                    rightPadding: 10
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            objectName: "replyCounter"
            text: composer.characterCount(field.text) + " / 4000"
            font.pixelSize: 11
            color: AppColors.textMuted
        }
        Item {
            width: parent.width
            height: 36
            Text {
                objectName: "composerError"
                anchors { left: parent.left; right: send.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                text: composer.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 12
                color: "#C97B6B"
            }
            AccentButton {
                id: send
                objectName: "replySend"
                anchors.right: parent.right
                height: 36
                // The style keeps bands above and below a button's fill; this button's fill is the row's 36.
                topInset: 0
                bottomInset: 0
                // The flags are read first so the binding follows them: a refused send must enable the button again.
                enabled: !composer.busy && !composer.coolingDown && composer.canSubmit(field.text)
                text: composer.busy ? "" : AppLocalizations.of.tr("socialReplyAction")
                onClicked: composer.submitReply(field.text)
                StyledBusyIndicator { anchors.centerIn: parent; width: 18; height: 18; running: composer.busy; visible: running }
            }
        }
    }
}
