import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// The card after a chapter's text: how many comments are loaded, the newest two, and a tap anywhere that opens
// the chapter's comments. It follows the chapter's shared list without live updates of its own (an open sheet
// of the same chapter keeps it live).
Rectangle {
    id: card
    objectName: "chapterEndComments"
    property string novelKey
    property int chapterIndex: 0
    // { text, accent } of the reader.
    property var colors: null
    property int maxPreviews: 2
    readonly property color textColor: colors && colors.text !== undefined ? colors.text : AppColors.text
    readonly property color accentColor: colors && colors.accent !== undefined ? colors.accent : AppColors.accent
    readonly property color mutedColor: Qt.rgba(textColor.r, textColor.g, textColor.b, 0.6)
    readonly property int count: comments.total

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: "transparent"
    border.color: Qt.rgba(textColor.r, textColor.g, textColor.b, 0.15)

    CommentsFeedModel {
        id: comments
        novelKey: card.novelKey
        chapterIndex: card.chapterIndex
        limit: card.maxPreviews
    }

    function openSheet() { CommentSheets.showChapterCommentsSheet(card, card.chapterIndex, card.novelKey) }

    MouseArea {
        objectName: "chapterEndCommentsTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.openSheet()
    }

    Column {
        id: column
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 10
        Row {
            width: parent.width
            spacing: 8
            AppIcon { name: "chat_bubble_outline"; size: 18; color: card.textColor; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                objectName: "endCommentsCount"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 26 - action.implicitWidth - 28
                elide: Text.ElideRight
                text: AppLocalizations.of.tr("communityCommentsCountLabel", card.count)
                color: card.textColor
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                id: action
                objectName: "endCommentsAction"
                anchors.verticalCenter: parent.verticalCenter
                text: card.count > card.maxPreviews ? AppLocalizations.of.tr("communityViewAllAction")
                                                   : AppLocalizations.of.tr("communityOpenAction")
                color: card.accentColor
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
            }
            AppIcon { name: "chevron_right"; size: 18; color: card.accentColor; anchors.verticalCenter: parent.verticalCenter }
        }
        // Still while loading: a spot and two bars.
        Row {
            objectName: "endCommentsShimmer"
            visible: comments.status === "loading" && card.count === 0
            spacing: 10
            Rectangle { width: 28; height: 28; radius: 14; color: Qt.rgba(card.textColor.r, card.textColor.g, card.textColor.b, 0.08) }
            Column {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Rectangle { width: 90; height: 8; radius: 4; color: Qt.rgba(card.textColor.r, card.textColor.g, card.textColor.b, 0.08) }
                Rectangle { width: 180; height: 8; radius: 4; color: Qt.rgba(card.textColor.r, card.textColor.g, card.textColor.b, 0.08) }
            }
        }
        Repeater {
            model: comments
            Column {
                required property int index
                required property var model
                width: column.width
                spacing: 8
                Rectangle { visible: index > 0; width: parent.width; height: 0.5; antialiasing: true; color: Qt.rgba(card.textColor.r, card.textColor.g, card.textColor.b, 0.15) }
                Row {
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: model.avatarEmoji !== "" ? model.avatarEmoji : "💬"; font.family: AppTheme.emojiFamily; font.pixelSize: 18 }
                    Column {
                        width: parent.width - 38
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: model.nickname
                            color: card.textColor
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "previewText"
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            readonly property string trimmed: model.body.trim()
                            text: trimmed !== "" ? trimmed
                                 : model.rating > 0 ? "★".repeat(Math.min(model.rating, 5)) + "☆".repeat(Math.max(0, 5 - model.rating))
                                 : AppLocalizations.of.tr("communityNoTextPlaceholder")
                            color: trimmed === "" && model.rating > 0 ? card.accentColor : card.textColor
                            font.italic: trimmed === "" && model.rating <= 0
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                        }
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "endCommentsEmpty"
            visible: card.count === 0 && !(comments.status === "loading")
            text: AppLocalizations.of.tr("communityBeFirstToComment")
            color: card.mutedColor
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
    }
}
