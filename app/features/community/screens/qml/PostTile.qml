import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// One post of a channel: the pinned and admin badges with the administrators' pin switch, the title, four
// lines of the body, the reactions and the byline (author, age, replies, Delete for those allowed).
Item {
    id: tile
    property var post: ({})
    property bool canDelete: false
    property bool canPin: false
    property int bodyMaxLines: 4
    signal tapped()
    signal reacted(string emoji)
    signal deleteRequested()
    signal pinToggled()
    readonly property bool showsBadges: post.isPinned === true || post.isAdminPost === true || canPin
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? AppColors.hairline : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: tile.tapped() }

    Column {
        id: column
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 8

        Item {
            objectName: "badgeRow"
            visible: tile.showsBadges
            width: parent.width
            height: visible ? 26 : 0
            Row {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    model: (tile.post.isPinned ? [{ icon: "push_pin", label: AppLocalizations.of.tr("socialPinnedBadge") }] : [])
                           .concat(tile.post.isAdminPost ? [{ icon: "", label: AppLocalizations.of.tr("socialAdminBadge") }] : [])
                    delegate: Rectangle {
                        objectName: "badge_" + index
                        property string label: modelData.label
                        height: 20
                        width: badgeRow.implicitWidth + 12
                        radius: 10
                        color: AppColors.accentDim
                        border.color: AppColors.accent
                        Row {
                            id: badgeRow
                            anchors.centerIn: parent
                            spacing: 3
                            AppIcon { visible: modelData.icon !== ""; name: modelData.icon; size: 11; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.label
                                font.family: AppTheme.monoFamily
                                font.pixelSize: 10
                                font.capitalization: Font.AllUppercase
                                color: AppColors.accentText
                            }
                        }
                    }
                }
            }
            ToolButton {
                objectName: "pinSwitch"
                visible: tile.canPin
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                ToolTip.visible: hovered
                ToolTip.text: tile.post.isPinned ? AppLocalizations.of.tr("socialUnpinTooltip") : AppLocalizations.of.tr("socialPinTooltip")
                // Filled in the accent for a pinned post, outlined in the secondary text colour for one that is not.
                contentItem: Item {
                    PushPinIcon {
                        objectName: "pinSwitchIcon"
                        anchors.centerIn: parent
                        filled: tile.post.isPinned
                        size: 18
                        color: tile.post.isPinned ? AppColors.accent : AppColors.textSecondary
                    }
                }
                onClicked: tile.pinToggled()
            }
        }
        Text {
            objectName: "postTitle"
            visible: text.length > 0
            width: parent.width
            text: tile.post.title || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 17
            font.weight: Font.Bold
            color: AppColors.text
        }
        RulePackPostBody {
            width: parent.width
            compact: true
            maxLines: tile.bodyMaxLines
            text: tile.post.body || ""
            color: AppColors.textSecondary
        }
        ReactionsBar {
            width: parent.width
            compact: true
            chips: tile.post.reactions || []
            onToggled: emoji => tile.reacted(emoji)
        }
        Item {
            width: parent.width
            height: byline.implicitHeight
            Row {
                id: byline
                spacing: 8
                SocialAuthorRow {
                    emoji: tile.post.avatarEmoji || "🐵"
                    nickname: tile.post.nickname || ""
                    userId: tile.post.userId || ""
                    author: tile.post.author || ({})
                    avatarSize: 28
                    nameWidth: Math.max(60, tile.width - 280)
                }
                Rectangle { width: 3; height: 3; radius: 1.5; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    objectName: "postAge"
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.post.timeLabel || ""
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    color: AppColors.textMuted
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Row {
                    spacing: 4
                    anchors.verticalCenter: parent.verticalCenter
                    AppIcon { name: "chat_bubble_outline"; size: 14; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "replyCount"
                        text: String(tile.post.replyCount || 0)
                        font.pixelSize: 12
                        color: AppColors.textMuted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "deleteLink"
                    visible: tile.canDelete
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr("commonDelete")
                    font.pixelSize: 12
                    color: "#C97B6B"
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: tile.deleteRequested() }
                }
            }
        }
    }
}
