import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Feedback
import Velmora.Settings

// "/settings/feedback": send feedback or a feature request, and follow the threads already sent (type, status,
// message, activity and whether the team answered). A thread can be removed from this device's list, with undo.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/settings/feedback"
    title: AppLocalizations.of.tr("feedbackMyFeedbackTitle")

    MyFeedbackModel { id: threads; objectName: "myFeedback" }

    function compose(titleKey, type) {
        const popup = FeedbackSheets.showFeedbackSheet(page, { title: AppLocalizations.of.tr(titleKey), type: type })
        popup.finished.connect(sent => { if (sent === true) threads.refresh() })
    }

    // The thread the dialog asks about, and the row left swiped open until the answer. Both answers act once the
    // dialog's own click has been handled, so no row is closed or taken away from inside a pointer handler.
    property string pendingRemove: ""
    property Item swipedRow: null
    function askRemove(id, swiped) {
        pendingRemove = id
        swipedRow = swiped
        removeDialog.open()
    }
    FeedbackRemoveDialog {
        id: removeDialog
        onConfirmed: {
            const id = page.pendingRemove
            page.swipedRow = null
            Qt.callLater(() => threads.removeById(id))
        }
        onDeclined: {
            const row = page.swipedRow
            page.swipedRow = null
            if (row)
                Qt.callLater(() => { if (row) row.slideBack() })
        }
    }

    StyledBusyIndicator {
        anchors.centerIn: parent
        visible: threads.status === "loading"
        running: visible
    }

    Column {
        objectName: "feedbackListError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        visible: threads.status === "error" || threads.status === "signedOut"
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: threads.status === "signedOut" ? "lock" : "error_outline"
            size: 36
            color: AppColors.textMuted
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr(threads.status === "signedOut" ? "feedbackSignInRequiredTitle" : "feedbackLoadErrorTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr(threads.status === "signedOut" ? "feedbackSignInRequiredBody" : "feedbackLoadErrorBody")
            color: AppColors.textSecondary
        }
        AccentButton {
            objectName: "feedbackListRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppLocalizations.of.tr("commonRetry")
            onClicked: threads.refresh()
        }
    }

    // Pulled down past the top, the list is loaded again (a short list can be pulled too); the indicator stays
    // until the refresh has ended.
    PullActions {
        id: pull
        objectName: "feedbackPull"
        anchors.fill: parent
        flickable: list
        refreshEnabled: true
        refreshes: threads
        ListView {
            id: list
            objectName: "feedbackThreads"
            anchors.fill: parent
            visible: threads.status === "ready"
            model: threads
            clip: true
            header: Column {
                width: list.width
                Repeater {
                    model: [
                        { icon: "feedback", title: "settingsSendFeedback", subtitle: "settingsSendFeedbackSubtitle", type: "general" },
                        { icon: "lightbulb", title: "settingsRequestFeature", subtitle: "settingsRequestFeatureSubtitle", type: "feature_request" }
                    ]
                    // Each compose row is a stop of its own for screen-reader walking.
                    ScreenReaderAutoScroll {
                        id: composeRow
                        required property var modelData
                        width: list.width
                        height: tile.implicitHeight
                        label: AppLocalizations.of.tr(modelData.title)
                        SettingsNavTile {
                            id: tile
                            objectName: "compose_" + composeRow.modelData.type
                            width: parent.width
                            icon: composeRow.modelData.icon
                            title: AppLocalizations.of.tr(composeRow.modelData.title)
                            subtitle: AppLocalizations.of.tr(composeRow.modelData.subtitle)
                            onTapped: page.compose(composeRow.modelData.title, composeRow.modelData.type)
                        }
                    }
                }
                Column {
                    objectName: "feedbackEmpty"
                    visible: list.count === 0
                    width: parent.width
                    topPadding: 48
                    spacing: 8
                    AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "inbox"; size: 36; color: AppColors.textMuted }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: AppLocalizations.of.tr("feedbackEmptyTitle")
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 20
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: Math.min(parent.width - 48, 420)
                        anchors.horizontalCenter: parent.horizontalCenter
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("feedbackEmptyBody")
                        color: AppColors.textSecondary
                    }
                }
            }
            delegate: SwipeDelegate {
                id: row
                required property int index
                required property var model
                objectName: "feedbackRow"
                width: list.width
                height: rowColumn.implicitHeight + 24
                Accessible.name: model.typeLabel + ". " + model.message
                swipe.right: Rectangle {
                    width: row.width
                    height: row.height
                    color: Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.12)
                    Row {
                        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                        spacing: 6
                        AppIcon { name: "delete"; size: 20; color: "#C97B6B" }
                        Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("commonRemove"); color: "#C97B6B"; font.weight: Font.DemiBold }
                    }
                }
                // A completed swipe stays open behind the question: Cancel slides it back, Remove takes it away.
                swipe.onCompleted: { const id = model.feedbackId; Qt.callLater(() => page.askRemove(id, row)) }
                // While it slides back the row takes no press: the toolkit still counts it open until the slide has
                // ended, and a press on it then would loop inside the toolkit.
                property bool settling: false
                enabled: !settling
                swipe.onClosed: settling = false
                function slideBack() {
                    settling = true
                    swipe.close()
                }
                onPressAndHold: page.askRemove(model.feedbackId, null)
                onClicked: Navigation.push("/settings/feedback/" + model.feedbackId)
                hoverEnabled: true
                // Opaque, hovered or not: the removal background behind a row once swiped must not show through.
                background: Rectangle { objectName: "feedbackRowFace"; color: row.hovered ? Qt.tint(AppColors.background, AppColors.hairline) : AppColors.background }
                contentItem: Column {
                    id: rowColumn
                    spacing: 6
                    Row {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            visible: row.model.unread
                            width: 8; height: 8; radius: 4
                            color: AppColors.accent
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "feedbackRowType"
                            width: Math.min(implicitWidth, parent.width - chip.width - 24)
                            text: row.model.typeLabel
                            elide: Text.ElideRight
                            color: AppColors.text
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        FeedbackStatusChip { id: chip; status: row.model.status; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Text {
                        width: parent.width
                        text: row.model.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: AppColors.textSecondary
                        font.pixelSize: 13
                    }
                    Item {
                        width: parent.width
                        height: Math.max(timeRow.implicitHeight, rowChevron.height)
                        AppIcon {
                            id: rowChevron
                            objectName: "feedbackRowChevron"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            name: "chevron_right"
                            size: 18
                            color: AppColors.textMuted
                        }
                        Row {
                            id: timeRow
                            anchors { left: parent.left; right: rowChevron.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                            spacing: 6
                            AppIcon { name: "schedule"; size: 14; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; text: row.model.timeLabel; color: AppColors.textMuted; font.pixelSize: 12 }
                            AppIcon {
                                visible: row.model.hint !== ""
                                name: row.model.hint === "unread" ? "mark_chat_unread" : row.model.hint === "awaiting" ? "schedule_send" : "reply"
                                size: 14
                                color: row.model.hint === "awaiting" ? AppColors.textMuted : AppColors.accentText
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "feedbackRowHint"
                                visible: row.model.hint !== ""
                                text: row.model.hint === "unread" ? AppLocalizations.of.tr("feedbackNewReplyLabel")
                                    : row.model.hint === "awaiting" ? AppLocalizations.of.tr("feedbackAwaitingTeamLabel")
                                    : AppLocalizations.of.tr("feedbackReplyFromTeam")
                                color: row.model.hint === "awaiting" ? AppColors.textMuted : AppColors.accentText
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
            // Ends clear of the shell's floating dock where it lies over the page.
            footer: Item {
                width: list.width
                height: (threads.hasMore ? 48 : 16) + page.contentPadding
                StyledBusyIndicator { anchors.centerIn: parent; running: threads.hasMore; visible: running; width: 24; height: 24 }
            }
            onContentYChanged: {
                if (threads.hasMore && contentY + height > contentHeight - 240)
                    threads.loadMore()
            }
        }
    }
}
