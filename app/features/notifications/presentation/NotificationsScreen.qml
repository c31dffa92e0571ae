import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Notifications

// The "/notifications" inbox: today / yesterday / earlier sections, newest first. A tap marks the row read
// and follows it; a swipe towards the start or the Delete key removes it.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/notifications"
    title: AppLocalizations.of.tr("settingsNotificationsTitle")

    NotificationInbox { id: inbox }

    actions: [
        HeaderIconButton {
            objectName: "markAllRead"
            icon: "done_all"
            tooltip: AppLocalizations.of.tr("libraryMarkAllRead")
            onTapped: inbox.markAllRead()
        },
        HeaderIconButton {
            id: overflow
            objectName: "inboxMenu"
            icon: "more_vert"
            onTapped: menu.open()
            Menu {
                id: menu
                // Under the header's trailing button, its right edge on the button's.
                x: overflow.width - width
                y: overflow.height
                MenuItem {
                    objectName: "clear_read"
                    text: AppLocalizations.of.tr("notificationsClearRead")
                    onTriggered: inbox.clearRead()
                }
            }
        }
    ]

    Item {
        anchors.fill: parent

        StyledBusyIndicator {
            anchors.centerIn: parent
            visible: inbox.state === "loading"
            running: visible
            width: 32
            height: 32
        }

        Column {
            objectName: "inboxError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: inbox.state === "error"
            spacing: 8
            AppIcon { name: "error_outline"; size: 36; color: AppColors.textSecondary; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("notificationsLoadError")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: inbox.errorText
                color: AppColors.textMuted
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
            }
        }

        Column {
            objectName: "inboxEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: inbox.state === "empty"
            spacing: 8
            AppIcon { name: "notifications_none"; size: 40; color: AppColors.textMuted; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("notificationsEmptyTitle")
                color: AppColors.text
                font.family: AppTheme.serifFamily
                font.pixelSize: 18
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("notificationsEmptyBody")
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
            }
        }

        // Each change of the table hands over new sections; the list keeps the reader's place across them.
        PlaceKeepingListView {
            id: list
            objectName: "inboxList"
            anchors.fill: parent
            visible: inbox.state === "list"
            boundsBehavior: Flickable.DragAndOvershootBounds
            clip: true
            model: inbox.sections
            delegate: Column {
                id: section
                required property var modelData
                width: ListView.view.width
                Text {
                    textFormat: Text.PlainText
                    x: 16
                    height: 36
                    verticalAlignment: Text.AlignBottom
                    bottomPadding: 6
                    text: section.modelData.label
                    color: AppColors.textMuted
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(1, text)
                }
                Repeater {
                    model: section.modelData.rows
                    delegate: NotificationItemTile {
                        width: section.width
                        onOpened: inbox.open(modelData.id)
                        onDeleted: inbox.remove(modelData.id)
                    }
                }
            }
        }
    }
}
