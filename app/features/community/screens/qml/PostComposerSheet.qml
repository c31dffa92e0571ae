import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments
import Velmora.Community.Screens

// A new post in a channel: an optional title and the body. Closes with the created post.
Item {
    id: root
    objectName: "postComposer"
    Material.theme: AppTheme.materialTheme
    Material.foreground: AppColors.text
    Material.background: AppColors.surface
    Material.accent: AppColors.accent
    // Opened through PostComposer, the sheet takes what it was opened for.
    property string channelId: PostComposer.pendingChannelId
    property string initialBody: PostComposer.pendingBody
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 32
    // The body takes the keys as the sheet opens: a focus flag inside the scroll view would stay in its scope.
    Component.onCompleted: body.forceActiveFocus()

    SocialComposerModel {
        id: composer
        channelId: root.channelId
        onPosted: post => Sheets.close(root, post)
    }

    Column {
        id: column
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 12
        Row {
            spacing: 10
            CommunityAvatar { objectName: "ownAvatar"; emoji: composer.ownAvatar; author: CommunityViews.ownLook; size: 32; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("socialNewPostAction")
                font.family: AppTheme.serifFamily
                font.pixelSize: 19
                font.weight: Font.DemiBold
                color: AppColors.text
            }
        }
        TextField {
            id: title
            objectName: "postTitleField"
            width: parent.width
            placeholderText: AppLocalizations.of.tr("socialHintPostTitleOptional")
            font.family: AppTheme.serifFamily
            font.weight: Font.DemiBold
            // At most 200 characters as the user sees them, as typed or pasted; no counter.
            onTextChanged: {
                const kept = composer.keptLength(text, 200)
                if (kept < length)
                    remove(kept, length)
            }
            color: AppColors.text
        }
        ScrollView {
            width: parent.width
            height: Math.min(Math.max(body.implicitHeight, 96), 220)
            TextArea {
                id: body
                objectName: "postBodyField"
                text: root.initialBody
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: AppLocalizations.of.tr("socialHintPostBody")
                color: AppColors.text
                // Typing stops at 8000 characters as the user sees them; a longer handed-over text is left for the
                // send check.
                property int lastLength: 0
                property bool seeded: false
                Component.onCompleted: { lastLength = length; seeded = true }
                onTextChanged: {
                    const kept = composer.keptLength(text, 8000)
                    if (seeded && kept < length && length > lastLength)
                        remove(Math.max(kept, lastLength), length)
                    lastLength = length
                }
                background: Rectangle { radius: 8; color: "transparent"; border.color: body.activeFocus ? AppColors.accent : AppColors.hairline }
                leftPadding: 10
                rightPadding: 10
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            objectName: "postBodyCounter"
            text: composer.characterCount(body.text) + " / 8000"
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
                objectName: "postSend"
                anchors.right: parent.right
                height: 36
                // The style keeps bands above and below a button's fill; this button's fill is the row's 36.
                topInset: 0
                bottomInset: 0
                // The flags are read first so the binding follows them: a refused send must enable the button again.
                enabled: !composer.busy && !composer.coolingDown && composer.canSubmit(body.text)
                text: composer.busy ? "" : AppLocalizations.of.tr("socialPostSubmitAction")
                onClicked: composer.submitPost(title.text, body.text)
                AccentSpinner { objectName: "postSendRing"; anchors.centerIn: parent; width: 18; height: 18; strokeWidth: 2; color: "white"; visible: composer.busy }
            }
        }
    }
}
