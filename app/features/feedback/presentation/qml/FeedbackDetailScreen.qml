import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Feedback

// "/settings/feedback/:id": one feedback thread as a conversation with the team: the report's type, status,
// submission time and details, the submission and every later message as bubbles, and a composer.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/settings/feedback/:id"
    title: AppLocalizations.of.tr("feedbackThreadTitle")
    scrollUnder: false
    readonly property var rec: thread.record
    property bool stickToBottom: true

    FeedbackThreadModel {
        id: thread
        objectName: "feedbackThread"
        threadId: page.args && page.args.id ? page.args.id : ""
        onNotice: text => { AppNotices.hideCurrent(); AppNotices.showText(text) }
        onRowsInserted: page.followThread()
        onModelReset: page.followThread()
    }
    // The first data jump to the end once; after that the view glides to the end whenever more messages arrive
    // while it is within reach of the end (a sent message, a reply from a refresh), and stays where the user
    // scrolled otherwise. Each waits for the next frame, so that it sees the new length.
    property bool initialJumpDone: false
    property int followedCount: 0
    function followThread() {
        Qt.callLater(() => {
            if (!messages || thread.status !== "ready")
                return
            const count = messages.count
            const more = count > followedCount
            followedCount = count
            if (!initialJumpDone) {
                initialJumpDone = true
                scrollToEnd(false)
            } else if (more && stickToBottom) {
                scrollToEnd(true)
            }
        })
    }
    function scrollToEnd(animated) {
        if (!messages || messages.height <= 0)
            return
        toEnd.stop()
        if (!animated) {
            messages.positionViewAtEnd()
            return
        }
        messages.forceLayout()
        toEnd.from = messages.contentY
        toEnd.to = Math.max(messages.originY, messages.originY + messages.contentHeight - messages.height)
        toEnd.start()
    }
    NumberAnimation { id: toEnd; target: messages; property: "contentY"; duration: 220; easing.type: Easing.OutCubic }

    actions: [
        HeaderIconButton {
            objectName: "feedbackRefresh"
            icon: "refresh"
            onTapped: thread.refresh()
        },
        HeaderIconButton {
            objectName: "feedbackMenu"
            visible: thread.status === "ready"
            icon: "more_vert"
            onTapped: menu.open()
            Menu {
                id: menu
                // Under the header's trailing button, its right edge on the button's.
                x: parent.width - width
                y: parent.height
                MenuItem {
                    id: removeEntry
                    objectName: "feedbackRemoveEntry"
                    text: AppLocalizations.of.tr("feedbackRemoveAction")
                    contentItem: Row {
                        spacing: 12
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "delete"; size: 20; color: "#C97B6B" }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: removeEntry.text
                            color: AppColors.text
                            font.pixelSize: 14
                        }
                    }
                    onTriggered: removeDialog.open()
                }
            }
        }
    ]

    FeedbackRemoveDialog {
        id: removeDialog
        onConfirmed: {
            // Hidden first: the page (and the helper) go with the step back.
            thread.hideFromList()
            Navigation.back()
        }
    }

    AccentSpinner { objectName: "feedbackDetailLoading"; anchors.centerIn: parent; width: 36; height: 36; visible: thread.status === "loading" }

    Column {
        objectName: "feedbackDetailError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        visible: thread.status === "notFound" || thread.status === "signedOut" || thread.status === "error"
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: thread.status === "notFound" ? "search_off" : thread.status === "signedOut" ? "lock" : "error_outline"
            size: 36
            color: AppColors.textMuted
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr(thread.status === "notFound" ? "feedbackNotFoundTitle"
                                         : thread.status === "signedOut" ? "feedbackSignInRequiredTitle" : "feedbackLoadErrorTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr(thread.status === "notFound" ? "feedbackNotFoundBody"
                                         : thread.status === "signedOut" ? "feedbackSignInToViewBody" : "feedbackLoadErrorBody")
            color: AppColors.textSecondary
        }
        AccentButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppLocalizations.of.tr("commonRetry")
            onClicked: thread.refresh()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: thread.status === "ready"
        spacing: 0
        // Pulled down past the top, the thread is loaded again: the conversation stays until the answer, the
        // indicator until the load has ended.
        PullActions {
            id: pull
            objectName: "feedbackThreadPull"
            Layout.fillWidth: true
            Layout.fillHeight: true
            flickable: messages
            refreshEnabled: true
            refreshes: thread
            ListView {
                id: messages
                objectName: "feedbackMessages"
                anchors.fill: parent
                clip: true
                spacing: 10
                model: thread
                onContentYChanged: page.stickToBottom = contentY + height >= contentHeight - 80
                header: Column {
                    width: messages.width
                    spacing: 10
                    bottomPadding: 10
                    RowLayout {
                        width: parent.width
                        Text {
                            textFormat: Text.PlainText
                            objectName: "feedbackDetailType"
                            Layout.fillWidth: true
                            text: page.rec.typeLabel || ""
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 22
                            color: AppColors.text
                            elide: Text.ElideRight
                        }
                        FeedbackStatusChip { status: page.rec.status || "new" }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("feedbackSubmittedOn", page.rec.submitted || "")
                        color: AppColors.textMuted
                        font.pixelSize: 12
                    }
                    Rectangle {
                        objectName: "feedbackStatusCard"
                        visible: !!page.rec.showStatusCard
                        width: parent.width
                        height: cardRow.implicitHeight + 24
                        radius: 12
                        color: "transparent"
                        border.color: AppColors.border
                        readonly property string s: page.rec.status || "new"
                        RowLayout {
                            id: cardRow
                            anchors { fill: parent; margins: 12 }
                            spacing: 10
                            AppIcon {
                                Layout.alignment: Qt.AlignTop
                                name: parent.parent.s === "triaged" ? "bolt" : parent.parent.s === "resolved" ? "check_circle"
                                    : parent.parent.s === "spam" ? "do_not_disturb" : "hourglass_empty"
                                size: 20
                                color: parent.parent.s === "triaged" ? AppColors.accent : parent.parent.s === "resolved" ? "#7FB77E"
                                     : parent.parent.s === "spam" ? AppColors.textMuted : AppColors.textSecondary
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 4
                                readonly property string st: parent.parent.s
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: parent.st === "triaged" ? AppLocalizations.of.tr("feedbackStatusTriagedInfoTitle")
                                        : parent.st === "resolved" ? AppLocalizations.of.tr("feedbackStatusResolvedInfoTitle")
                                        : parent.st === "spam" ? AppLocalizations.of.tr("feedbackStatusSpamInfoTitle")
                                        : AppLocalizations.of.tr("feedbackStatusNewInfoTitle")
                                    font.weight: Font.DemiBold
                                    color: AppColors.text
                                    wrapMode: Text.Wrap
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: parent.st === "triaged" ? AppLocalizations.of.tr("feedbackStatusTriagedInfoBody")
                                        : parent.st === "resolved" ? AppLocalizations.of.tr("feedbackStatusResolvedInfoBody")
                                        : parent.st === "spam" ? AppLocalizations.of.tr("feedbackStatusSpamInfoBody")
                                        : AppLocalizations.of.tr("feedbackStatusNewInfoBody")
                                    color: AppColors.textSecondary
                                    font.pixelSize: 13
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                    Column {
                        id: details
                        objectName: "feedbackDetails"
                        width: parent.width
                        spacing: 4
                        property bool open: false
                        ItemDelegate {
                            width: parent.width
                            height: 36
                            contentItem: RowLayout {
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: AppLocalizations.of.tr("feedbackSubmissionDetailsLabel").toUpperCase()
                                    color: AppColors.textMuted
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    font.letterSpacing: AppTheme.tracking(1, text)
                                }
                                AppIcon { name: details.open ? "expand_less" : "expand_more"; size: 18; color: AppColors.textMuted }
                            }
                            onClicked: details.open = !details.open
                        }
                        TextEdit {
                            visible: details.open && !!page.rec.contextJson
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAnywhere
                            text: page.rec.contextJson || ""
                            color: AppColors.textSecondary
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                        }
                        Repeater {
                            model: details.open ? [
                                { key: "feedbackReferenceIdLabel", value: page.rec.id || "" },
                                { key: "feedbackContactEmailLabel", value: page.rec.contact || "" },
                                { key: "feedbackAppVersionLabel", value: page.rec.appVersion || "" },
                                { key: "feedbackLastTeamUpdateLabel", value: page.rec.adminRespondedAt || "" },
                                { key: "feedbackResolvedAtLabel", value: page.rec.resolvedAt || "" }
                            ].filter(r => r.value !== "") : []
                            Row {
                                required property var modelData
                                width: details.width
                                Text { textFormat: Text.PlainText; width: 110; text: AppLocalizations.of.tr(modelData.key); color: AppColors.textMuted; font.pixelSize: 12 }
                                TextEdit {
                                    width: parent.width - 110
                                    readOnly: true
                                    selectByMouse: true
                                    textFormat: TextEdit.PlainText
                                    wrapMode: TextEdit.WrapAnywhere
                                    text: modelData.value
                                    color: AppColors.text
                                    font.family: AppTheme.monoFamily
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                    // Older messages come before the submission's own bubble.
                    Button {
                        objectName: "feedbackLoadEarlier"
                        visible: thread.hasMore
                        enabled: !thread.loadingOlder
                        anchors.horizontalCenter: parent.horizontalCenter
                        flat: true
                        text: AppLocalizations.of.tr("feedbackLoadEarlierMessages")
                        font.capitalization: Font.MixedCase
                        onClicked: thread.loadOlder()
                    }
                    // The submission itself opens the conversation, under any earlier pages.
                    Item {
                        width: parent.width
                        height: submission.height + submittedAt.height + 4
                        Rectangle {
                            id: submission
                            objectName: "feedbackSubmissionBubble"
                            anchors.right: parent.right
                            // At most 82 % of the window, and never wider than the conversation column.
                            width: Math.min(Window.width * 0.82, parent.width, submissionText.implicitWidth + 28)
                            height: submissionText.implicitHeight + 20
                            color: "transparent"
                            FeedbackBubbleShape { fill: AppColors.surface; stroke: AppColors.hairline }
                            TextEdit {
                                id: submissionText
                                x: 14
                                y: 10
                                width: submission.width - 28
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                text: page.rec.message || ""
                                color: AppColors.text
                                font.pixelSize: 14
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: submittedAt
                            anchors.top: submission.bottom
                            anchors.topMargin: 4
                            anchors.right: parent.right
                            text: page.rec.submittedAt || ""
                            color: AppColors.textMuted
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                        }
                    }
                }
                delegate: Item {
                    required property int index
                    required property var model
                    width: messages.width
                    height: bubble.height + status.height + 4
                    Rectangle {
                        id: bubble
                        objectName: "feedbackBubble"
                        anchors.right: model.fromTeam ? undefined : parent.right
                        anchors.left: model.fromTeam ? parent.left : undefined
                        width: Math.min(Window.width * 0.82, parent.width, bubbleText.implicitWidth + 28)
                        height: bubbleColumn.implicitHeight + 20
                        opacity: model.pending ? 0.6 : 1
                        color: "transparent"
                        FeedbackBubbleShape {
                            objectName: "feedbackBubbleShape"
                            trailing: !model.fromTeam
                            fill: model.fromTeam ? AppColors.accentDim : AppColors.surface
                            stroke: model.failed ? Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.5)
                                    : model.fromTeam ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4) : AppColors.hairline
                        }
                        Column {
                            id: bubbleColumn
                            x: 14
                            y: 10
                            width: parent.width - 28
                            spacing: 4
                            Row {
                                visible: model.fromTeam
                                spacing: 6
                                AppIcon { name: "support_agent"; size: 16; color: AppColors.accentText }
                                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("feedbackTeamName"); color: AppColors.accentText; font.pixelSize: 12; font.weight: Font.DemiBold }
                            }
                            TextEdit {
                                id: bubbleText
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                text: model.body
                                color: AppColors.text
                                font.pixelSize: 14
                            }
                        }
                    }
                    Row {
                        id: status
                        anchors.top: bubble.bottom
                        anchors.topMargin: 4
                        anchors.right: model.fromTeam ? undefined : parent.right
                        anchors.left: model.fromTeam ? parent.left : undefined
                        spacing: 10
                        Text {
                            textFormat: Text.PlainText
                            text: model.failed ? AppLocalizations.of.tr("feedbackMessageSendFailed")
                                : model.pending ? AppLocalizations.of.tr("feedbackSendingButton") : model.timeLabel
                            color: model.failed ? "#C97B6B" : AppColors.textMuted
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: model.failed
                            text: AppLocalizations.of.tr("commonRetry")
                            color: AppColors.accentText
                            font.bold: true
                            font.pixelSize: 11
                            MouseArea { anchors.fill: parent; onClicked: thread.retry(index) }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: model.failed
                            text: AppLocalizations.of.tr("commonCancel")
                            color: AppColors.accentText
                            font.bold: true
                            font.pixelSize: 11
                            MouseArea { anchors.fill: parent; onClicked: thread.discard(index) }
                        }
                    }
                }
                footer: Text {
                    textFormat: Text.PlainText
                    objectName: "feedbackThreadEmpty"
                    width: messages.width
                    visible: messages.count === 0
                    height: visible ? implicitHeight + 24 : 0
                    topPadding: 12
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("feedbackThreadEmptyHint")
                    color: AppColors.textMuted
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 0.5; antialiasing: true; color: AppColors.hairline }
        // The reply bar, kept clear of the shell's floating dock on a narrow window.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            Layout.bottomMargin: 10 + page.contentPadding
            spacing: 8
            ScrollView {
                Layout.fillWidth: true
                Layout.maximumHeight: 5 * 20 + 16
                TextArea {
                    id: reply
                    objectName: "feedbackReplyField"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    placeholderText: AppLocalizations.of.tr("feedbackReplyHint")
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    onTextChanged: { const cut = ComponentRules.overLimitCut(text, 2000, false); if (cut >= 0) remove(cut, length) }
                }
            }
            RoundButton {
                objectName: "feedbackSendMessage"
                enabled: !thread.sending
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.of.tr("feedbackSendMessageButton")
                contentItem: Item {
                    implicitWidth: 18
                    implicitHeight: 18
                    AppIcon { anchors.centerIn: parent; visible: !thread.sending; name: "send"; size: 18; color: AppColors.onAccent }
                    StyledBusyIndicator {
                        objectName: "feedbackSendingRing"
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        padding: 0
                        running: thread.sending
                        visible: running
                        Material.accent: AppColors.onAccent
                    }
                }
                background: Rectangle { radius: width / 2; color: AppColors.accent }
                onClicked: {
                    if (thread.send(reply.text)) {
                        reply.text = ""
                        // The pending row then glides into view, also when the user had scrolled up.
                        page.stickToBottom = true
                    }
                }
            }
        }
    }

    StyledBusyIndicator {
        objectName: "feedbackRefreshing"
        anchors { top: parent.top; topMargin: 8; horizontalCenter: parent.horizontalCenter }
        width: 32
        height: 32
        running: thread.refreshing
        visible: running
    }
}
