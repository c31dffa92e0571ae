import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community

// The readers blocked on this device, oldest block first, each with Unblock.
FloatingSubpageScaffold {
    id: page
    property var args
    title: AppLocalizations.of.tr("communityBlockedReadersTitle")

    Item {
        anchors.fill: parent
        Text {
            textFormat: Text.PlainText
            objectName: "blockedEmpty"
            anchors.centerIn: parent
            visible: BlockedUsers.count === 0
            text: AppLocalizations.of.tr("communityBlockedReadersEmpty")
            font.pixelSize: 13
            color: AppColors.textSecondary
        }
        // Unblocking hands over a new list of readers; the list keeps the reader's place across it.
        PlaceKeepingListView {
            id: list
            objectName: "blockedList"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 760)
            height: parent.height
            topMargin: 8
            // The last reader scrolls clear of the shell's floating dock where it lies over the page.
            bottomMargin: 8 + page.contentPadding
            visible: BlockedUsers.count > 0
            model: BlockedUsers.entries
            delegate: Item {
                width: ListView.view.width
                height: 52
                Text {
                    anchors { left: parent.left; leftMargin: 16; right: unblock.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: modelData.nickname !== "" ? modelData.nickname : "—"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    color: AppColors.text
                }
                Button {
                    id: unblock
                    objectName: "unblock_" + modelData.userId
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    flat: true
                    text: AppLocalizations.of.tr("communityUnblockAction")
                    font.capitalization: Font.MixedCase
                    onClicked: BlockedUsers.unblock(modelData.userId)
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 0.5
                    antialiasing: true
                    color: AppColors.hairline
                    visible: index < list.count - 1
                }
            }
        }
    }
}
