import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cultivation

// The leaderboard, a plain page with no location of its own: this week's and the all-time board, the podium of
// the first three, a row per further reader, the user's own place, last week's order and the control that takes
// the user off the boards.
FloatingSubpageScaffold {
    id: screen
    property var args
    title: AppLocalizations.of.tr("progressBoardTitle")
    readonly property var v: board.view

    LeaderboardModel { id: board; objectName: "leaderboardModel"; board: "week" }

    // Pulled down past the top, the board is fetched again; the indicator stays until the fetch has ended.
    PullActions {
        id: pull
        objectName: "leaderboardPull"
        anchors.fill: parent
        flickable: flick
        refreshEnabled: true
        refreshes: board
        Flickable {
            id: flick
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 40 + screen.contentPadding
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: 20
                y: 12
                width: flick.width - 40
                spacing: 14

                // The board switch.
                Rectangle {
                    width: parent.width
                    height: 40
                    radius: 12
                    color: AppColors.surface
                    Rectangle {
                        x: board.board === "week" ? 3 : parent.width / 2
                        y: 3
                        width: parent.width / 2 - 3
                        height: parent.height - 6
                        radius: 10
                        color: AppColors.surfaceRaised
                        border.width: 1
                        border.color: AppColors.border
                        Behavior on x { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
                    }
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: [{ id: "week", label: AppLocalizations.of.tr("progressBoardWeek") },
                                    { id: "all", label: AppLocalizations.of.tr("progressBoardAllTime") }]
                            delegate: Item {
                                required property var modelData
                                objectName: "boardTab_" + modelData.id
                                width: parent.width / 2
                                height: parent.height
                                readonly property bool selected: board.board === modelData.id
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData.label
                                Accessible.selected: selected
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: modelData.label
                                    font: AppTheme.font(AppTheme.sansFamily, 13, parent.selected ? 600 : 400)
                                    color: parent.selected ? AppColors.text : AppColors.textSecondary
                                }
                                MouseArea { anchors.fill: parent; enabled: !parent.selected; onClicked: board.board = parent.modelData.id }
                            }
                        }
                    }
                }

                StyledBusyIndicator {
                    visible: board.status === "loading"
                    running: visible
                    width: 28
                    height: 28
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Column {
                    objectName: "boardError"
                    visible: board.status === "error"
                    width: parent.width
                    spacing: 8
                    Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: AppLocalizations.of.tr("progressBoardError"); color: AppColors.textSecondary; font: AppTheme.font(AppTheme.sansFamily, 14, 400) }
                    ProgressTextButton { anchors.horizontalCenter: parent.horizontalCenter; text: AppLocalizations.of.tr("commonRetry"); onClicked: board.retry() }
                }

                Column {
                    visible: board.status === "page"
                    width: parent.width
                    spacing: 14

                    LeaderboardCaption { width: parent.width; leading: screen.v.captionLeft || ""; trailing: screen.v.captionRight || "" }
                    LeaderboardMeBar { visible: !!screen.v.meTop; width: parent.width; me: screen.v.me || ({}); onShowMe: board.setHidden(false) }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "boardEmpty"
                        visible: (screen.v.empty || "") !== ""
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: screen.v.empty || ""
                        font: AppTheme.font(AppTheme.sansFamily, 14, 400)
                        color: AppColors.textSecondary
                        topPadding: 12
                        bottomPadding: 12
                    }
                    LeaderboardPodium {
                        objectName: "podium"
                        visible: (screen.v.podium || []).length === 3
                        width: parent.width
                        entries: screen.v.podium || []
                        rank: screen.v.podiumRank || 1
                    }
                    Repeater {
                        model: screen.v.rows || []
                        delegate: LeaderboardRow { required property var modelData; width: column.width; entry: modelData }
                    }
                    LeaderboardCaption {
                        visible: (screen.v.lastWeek || []).length > 0
                        width: parent.width
                        leading: screen.v.lastWeekLabel || ""
                        trailing: screen.v.captionRight || ""
                    }
                    Repeater {
                        model: screen.v.lastWeek || []
                        delegate: LeaderboardRow { required property var modelData; width: column.width; entry: modelData }
                    }
                    Item {
                        objectName: "privacyLine"
                        visible: !!screen.v.showPrivacy
                        width: parent.width
                        height: Math.max(privacyText.implicitHeight, hideButton.implicitHeight)
                        Text {
                            textFormat: Text.PlainText
                            id: privacyText
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - hideButton.width - 8
                            text: screen.v.privacy || ""
                            wrapMode: Text.WordWrap
                            font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                            color: AppColors.textSecondary
                        }
                        ProgressTextButton { id: hideButton; anchors.right: parent.right; text: screen.v.hideMe || ""; onClicked: board.setHidden(true) }
                    }
                    LeaderboardMeBar { visible: !screen.v.meTop; width: parent.width; me: screen.v.me || ({}) }
                }
            }
        }
    }
}
