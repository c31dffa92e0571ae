import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// The composer under a chapter's comments: the user's avatar, the text, five stars, the error line and Post.
// A posted comment shows at once at the top of the chapter's list; the service's rate limit pauses Post for
// ten seconds.
Rectangle {
    id: bar
    property string novelKey
    property int chapterIndex: 0
    readonly property alias composer: draft
    color: "transparent"
    implicitHeight: column.implicitHeight + 20

    CommentComposerModel {
        id: draft
        kind: "chapter"
        novelKey: bar.novelKey
        chapterIndex: bar.chapterIndex
    }

    Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10; leftMargin: 16; rightMargin: 16 }
        spacing: 4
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
            ScrollView {
                Layout.fillWidth: true
                Layout.maximumHeight: 5 * 20 + 16
                TextArea {
                    id: field
                    // Outlined: the hairline colour, the accent while focused.
                    background: Rectangle { radius: 8; color: "transparent"; border.color: field.activeFocus ? AppColors.accent : AppColors.hairline }
                    leftPadding: 10
                    rightPadding: 10
                    objectName: "composerField"
                    placeholderText: AppLocalizations.of.tr("communityHintShareThought")
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 14
                    text: draft.text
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
            Layout.fillWidth: true
            spacing: 8
            CommentStarPicker {
                rating: draft.rating
                onTapped: n => draft.tapStar(n)
            }
            Item { Layout.fillWidth: true; implicitWidth: 1 }
            Text {
                objectName: "composerError"
                visible: draft.error !== ""
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: draft.error
                textFormat: Text.PlainText
                color: "#C97B6B"
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AccentButton {
                objectName: "composerPost"
                enabled: draft.canSubmit
                text: draft.sending ? "" : AppLocalizations.of.tr("communityPostAction")
                onClicked: draft.submit()
                StyledBusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: draft.sending; visible: running }
            }
        }
    }
}
