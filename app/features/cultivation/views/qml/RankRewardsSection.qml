import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cultivation

// The coins each rank earns, as a path of rows: claimed, ready to claim, the next one with its bar, and the
// locked ones. A guest sees only the call to sign in.
Column {
    id: section
    readonly property var r: ProgressModel.rewards
    readonly property color accent: AppColors.eink ? AppColors.text : AppColors.accent
    readonly property color onAccentDark: AppColors.eink ? AppColors.background : "#1A1714"
    visible: ProgressModel.loaded && !!r.shown
    spacing: 10
    // The reward popup's component by address, made on first use and kept by this section.
    property var rewardPopups: ({})

    Connections {
        target: ProgressModel
        function onClaimGranted(coins, title, subtitle) {
            const popup = ProgressModel.coinRewardPopup.toString()
            if (popup !== "" && !AppColors.eink && !UiSwitches.animationsDisabled) {
                if (!section.rewardPopups[popup])
                    section.rewardPopups[popup] = Qt.createComponent(popup, Component.PreferSynchronous, section)
                const component = section.rewardPopups[popup]
                const shown = component.status === Component.Ready
                    ? component.createObject(section.Window.contentItem, { amount: coins, title: title, message: subtitle,
                                                                             primaryLabel: AppLocalizations.of.tr("commonOk") })
                    : null
                if (shown) {
                    shown.finished.connect(() => shown.destroy())
                    shown.open()
                    return
                }
            }
            AppNotices.showText(title, 4000)
        }
    }

    Text {
        textFormat: Text.PlainText
        text: section.r.heading || ""
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.letterSpacing: AppTheme.tracking(1.4, text)
        color: AppColors.textSecondary
    }
    Text {
        textFormat: Text.PlainText
        objectName: "rewardsSignIn"
        visible: !!section.r.guest
        width: parent.width
        text: section.r.signIn || ""
        wrapMode: Text.WordWrap
        font: AppTheme.font(AppTheme.sansFamily, 13, 400)
        color: AppColors.textSecondary
    }
    Text {
        textFormat: Text.PlainText
        objectName: "rewardsNote"
        visible: !section.r.guest && (section.r.note || "") !== ""
        width: parent.width
        text: section.r.note || ""
        wrapMode: Text.WordWrap
        font: AppTheme.font(AppTheme.sansFamily, 12, 400)
        color: AppColors.textSecondary
    }
    Rectangle {
        visible: !section.r.guest && (section.r.rows || []).length > 0
        width: parent.width
        height: rows.implicitHeight + 12
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: AppColors.border
        Column {
            id: rows
            x: 14
            y: 6
            width: parent.width - 28
            Repeater {
                model: section.r.rows || []
                delegate: Item {
                    id: row
                    required property var modelData
                    readonly property string state_: modelData.state
                    readonly property bool claimingThis: ProgressModel.claiming === modelData.rank
                    objectName: "rewardRow" + modelData.rank
                    width: rows.width
                    height: Math.max(64, textColumn.implicitHeight + 20)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.coins + ", " + modelData.goal
                    // The path through the nodes.
                    Rectangle {
                        visible: !row.modelData.first
                        x: 15; y: 0; width: 2; height: parent.height / 2 - 16
                        color: row.modelData.reached ? ProgressModel.alpha(section.accent, 0.55) : AppColors.hairline
                    }
                    Rectangle {
                        visible: !row.modelData.last
                        x: 15; y: parent.height / 2 + 16; width: 2; height: parent.height / 2 - 16
                        color: row.modelData.nextReached ? ProgressModel.alpha(section.accent, 0.55) : AppColors.hairline
                    }
                    Rectangle {
                        objectName: "node"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        radius: 16
                        color: row.state_ === "ready" ? section.accent
                             : row.state_ === "claimed" ? ProgressModel.alpha(section.accent, 0.14)
                             : row.state_ === "next" ? "transparent" : AppColors.surfaceRaised
                        border.width: row.state_ === "next" ? 1.5 : 0
                        border.color: section.accent
                        AppIcon {
                            anchors.centerIn: parent
                            size: 17
                            name: row.state_ === "claimed" ? "check" : "monetization_on"
                            color: row.state_ === "ready" ? section.onAccentDark
                                 : row.state_ === "locked" ? AppColors.textMuted : section.accent
                        }
                    }
                    Column {
                        id: textColumn
                        x: 46
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 46 - trailing.width - 10
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            text: row.modelData.coins
                            font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                            color: row.state_ === "ready" || row.state_ === "next" ? AppColors.text : AppColors.textSecondary
                        }
                        Rectangle {
                            visible: !!row.modelData.bar
                            width: parent.width
                            height: 4
                            radius: 2
                            color: AppColors.surfaceRaised
                            Rectangle { width: parent.width * (row.modelData.fill || 0); height: 4; radius: 2; color: section.accent }
                        }
                        Item {
                            visible: !!row.modelData.bar
                            width: parent.width
                            height: barLine.implicitHeight
                            Text { textFormat: Text.PlainText; id: barLine; text: row.modelData.barLine || ""; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary }
                            Text { textFormat: Text.PlainText; objectName: "percent"; anchors.right: parent.right; text: row.modelData.percent || ""; font: AppTheme.font(AppTheme.monoFamily, 12, 400); color: AppColors.textSecondary }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: !row.modelData.bar
                            width: parent.width
                            text: row.modelData.goal
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                            color: row.state_ === "ready" || row.state_ === "next" ? AppColors.textSecondary : AppColors.textMuted
                        }
                    }
                    Item {
                        id: trailing
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.state_ === "ready" ? 80 : row.state_ === "claimed" ? claimedText.implicitWidth : 0
                        height: 44
                        Text {
                            textFormat: Text.PlainText
                            id: claimedText
                            visible: row.state_ === "claimed"
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.r.claimedLabel || ""
                            font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                            color: AppColors.textMuted
                        }
                        AccentButton {
                            objectName: "claimButton"
                            visible: row.state_ === "ready"
                            anchors.fill: parent
                            // The whole 80 x 44 box: the style would keep 6 px clear above and below the face.
                            topInset: 0
                            bottomInset: 0
                            fill: section.accent
                            ink: section.onAccentDark
                            enabled: ProgressModel.claiming === 0
                            text: row.claimingThis ? "" : (section.r.claimLabel || "")
                            onClicked: ProgressModel.claim(row.modelData.rank)
                            StyledBusyIndicator { anchors.centerIn: parent; width: 16; height: 16; visible: row.claimingThis; running: visible }
                        }
                    }
                }
            }
        }
    }
}
