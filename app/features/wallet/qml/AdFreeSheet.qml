import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Wallet

// Buying ad-free time with coins: the balance, what it removes, the time running, the passes as tickets, the
// end the chosen pass would give and one button that buys it or, when coins are short, opens the earn sheet.
AdaptiveSheet {
    id: sheet
    objectName: "adFreeSheet"
    property string source: "wallet"
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.background
    readonly property var model: WalletView.adFree
    readonly property color accentInk: WalletInk.ink
    Component.onCompleted: WalletView.resetAdFreeSheet(source)
    Timer { interval: 30000; repeat: true; triggeredOnStart: true; running: Motion.running; Motion.answering: true; onTriggered: WalletView.adFreeTick() }
    Connections {
        target: WalletView
        function onAdFreeBought(text) {
            AppNotices.showText(text)
            sheet.done(true)
        }
    }

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            leftPadding: 20
            rightPadding: 20
            topPadding: 10
            bottomPadding: 16
            spacing: 14
            readonly property real inner: width - 40

            Item {
                width: parent.inner
                height: 28
                SheetHandleBox { anchors.centerIn: parent; handleWidth: 36; bottomMargin: 0; color: AppColors.hairline }
                Rectangle {
                    objectName: "adFreeBalance"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: balanceRow.implicitWidth + 18
                    height: 26
                    radius: 20
                    color: AppColors.surfaceRaised
                    border.width: WalletInk.eink ? 1 : 0.5
                    border.color: AppColors.hairline
                    Row {
                        id: balanceRow
                        anchors.centerIn: parent
                        spacing: 5
                        CoinIcon { size: 13; anchors.verticalCenter: parent.verticalCenter }
                        Text { textFormat: Text.PlainText; text: sheet.model.balance; font: AppTheme.font(AppTheme.monoFamily, 13, 700); color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.inner
                text: sheet.model.title
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.serifFamily, 30, 500)
                color: AppColors.text
            }
            Column {
                spacing: 6
                Repeater {
                    model: [
                        { icon: "check", key: "adFreeBenefitInline", muted: false },
                        { icon: "check", key: "adFreeBenefitFullscreen", muted: false },
                        { icon: "add_circle_outline", key: "adFreeBenefitRewarded", muted: true }
                    ]
                    delegate: Row {
                        required property var modelData
                        spacing: 8
                        AppIcon { name: modelData.icon; size: 16; color: modelData.muted ? AppColors.textMuted : WalletInk.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr(modelData.key)
                            font: AppTheme.font(AppTheme.sansFamily, 13, 400)
                            color: modelData.muted ? AppColors.textMuted : AppColors.textSecondary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
            Rectangle {
                objectName: "adFreeActiveStrip"
                visible: sheet.model.active
                width: parent.inner
                height: 54
                radius: 10
                color: WalletInk.wash(0.10)
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    AppIcon { name: "visibility_off"; size: 20; color: WalletInk.accent; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text { textFormat: Text.PlainText; text: sheet.model.remaining; font: AppTheme.font(AppTheme.sansFamily, 13, 600); color: AppColors.text }
                        Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("adFreeExtendNote"); font: AppTheme.font(AppTheme.sansFamily, 11, 400); color: AppColors.textMuted }
                    }
                }
            }
            Row {
                id: cards
                width: parent.inner
                spacing: 10
                readonly property int count: sheet.model.cards.length
                readonly property real cardWidth: (width - spacing * Math.max(0, count - 1)) / Math.max(1, count)
                // By count, so a ticket outlives the sheet's changes and animates its own: the cards list is
                // made anew with each of them.
                Repeater {
                    model: cards.count
                    delegate: AdFreeTicket {
                        required property int index
                        width: cards.cardWidth
                        option: sheet.model.cards[index] || ({})
                        accentInk: sheet.accentInk
                        enabled: !sheet.model.busy
                        onClicked: WalletView.selectAdFreeOption(option.id)
                    }
                }
            }
            // The line cross-fades over 160 ms when another pass is chosen or the ceiling is reached or left;
            // the clock's refresh of the same choice only rewrites it.
            Item {
                id: status
                objectName: "adFreeStatus"
                width: parent.inner
                height: shownLine.implicitHeight
                property string shownKey: ""
                property string shownText: ""
                property string shownIcon: "schedule"
                property real mix: 1
                function sync() {
                    const m = sheet.model
                    const key = m.chosen + "|" + m.overCeiling
                    if (shownKey !== "" && key !== shownKey) {
                        leavingLine.text = shownText
                        leavingLine.icon = shownIcon
                        mix = 0
                        fade.restart()
                    }
                    shownKey = key
                    shownText = m.status
                    shownIcon = m.overCeiling ? "info" : "schedule"
                }
                Component.onCompleted: sync()
                Connections {
                    target: sheet
                    function onModelChanged() { status.sync() }
                }
                NumberAnimation {
                    id: fade
                    objectName: "adFreeStatusFade"
                    target: status
                    property: "mix"
                    from: 0
                    to: 1
                    duration: UiSwitches.animationsDisabled ? 0 : 160
                }
                AdFreeStatusLine {
                    id: leavingLine
                    objectName: "adFreeStatusLeaving"
                    opacity: 1 - status.mix
                    visible: opacity > 0
                }
                AdFreeStatusLine {
                    id: shownLine
                    objectName: "adFreeStatusShown"
                    icon: status.shownIcon
                    text: status.shownText
                    opacity: status.mix
                }
            }
            WalletButton {
                objectName: "adFreeBuy"
                width: parent.inner
                height: 52
                radius: 14
                filled: sheet.model.affordable
                ink: filled ? WalletInk.adFreeInk : sheet.accentInk
                text: sheet.model.buttonText
                coin: filled
                coinSize: 15
                trailingText: filled ? String(sheet.model.price) : ""
                busy: sheet.model.busy
                enabled: !sheet.model.overCeiling
                onClicked: {
                    if (sheet.model.busy)
                        return
                    if (sheet.model.affordable)
                        WalletView.buyAdFree(sheet.source)
                    else
                        WalletPopups.showEarnCoinsSheet(sheet.parent)
                }
            }
        }
    }
}
