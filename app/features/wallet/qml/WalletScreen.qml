import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Wallet

// "/wallet": the balance, the ways to earn coins and the full coin history. Pulling the list down takes the
// balance from the account's service; opening the page grants the one-off wallet-open bonus when it is due.
FloatingSubpageScaffold {
    id: page
    objectName: "walletScreen"
    property var args
    path: "/wallet"
    title: AppLocalizations.of.tr("coinsWelcomeTitle")
    // What changes at rest (the day's reading minutes toward the reading rewards, counted every half minute
    // while a book is open; the ad-free time left), taken only while the page is on screen: under the reader it
    // made the window draw frames nobody saw. The last values stand meanwhile, and the page is current again in
    // its first frame back.
    property var milestones: WalletView.milestones
    property var banner: WalletView.banner
    Binding { target: page; property: "milestones"; when: page.visible; value: WalletView.milestones; restoreMode: Binding.RestoreNone }
    Binding { target: page; property: "banner"; when: page.visible; value: WalletView.banner; restoreMode: Binding.RestoreNone }

    Component.onCompleted: {
        WalletPopups.attach(page)
        Qt.callLater(() => WalletView.screenOpened())
    }
    Timer {
        interval: 30000
        repeat: true
        running: Motion.running
        Motion.answering: true
        onTriggered: WalletView.tick()
    }

    Item {
        anchors.fill: parent

        StyledBusyIndicator {
            anchors.centerIn: parent
            visible: !WalletView.loaded && WalletView.loadError === ""
            running: visible
            width: 32
            height: 32
        }

        Text {
            objectName: "walletLoadError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: WalletView.loadError !== ""
            textFormat: Text.PlainText
            text: WalletView.loadError
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: AppTheme.font(AppTheme.sansFamily, 14, 400)
            color: "#C97B6B"
        }

        // The cards sit in the list's header; the coin history, which grows with every earning and spending,
        // is the list itself, so its tiles are made as they scroll into view.
        // Pulled down past its top, the list takes the balance from the service; the indicator stays until
        // that has ended.
        PullActions {
            id: pull
            objectName: "walletPull"
            anchors.fill: parent
            flickable: list
            refreshEnabled: true
            refreshes: WalletView
            TopHeldListView {
                id: list
                objectName: "walletList"
                anchors.fill: parent
                visible: WalletView.loaded && WalletView.loadError === ""
                clip: true
                ScrollBar.vertical: ScrollBar {}
                model: WalletView.transactions
                delegate: TransactionTile {
                    required property var modelData
                    x: 16
                    width: list.width - 32
                    entry: modelData
                }
                footer: Item { width: 1; height: 32 + page.contentPadding }
                // The cards change height as the wallet's answers arrive (a claim, a bonus tile).

                header: Item {
                    width: list.width
                    // Below the cards the history's own 14 px, as between the cards.
                    height: content.implicitHeight + 12 + 14
                    Column {
                        id: content
                        x: 16
                        y: 12
                        width: list.width - 32
                        spacing: 14

                        // The balance.
                        Rectangle {
                            objectName: "balanceCard"
                            width: parent.width
                            height: 112
                            radius: 16
                            color: AppColors.surface
                            border.width: 1
                            border.color: AppColors.hairline
                            Column {
                                x: 18
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8
                                Text {
                                    textFormat: Text.PlainText
                                    text: AppLocalizations.of.tr("coinsCurrentBalance")
                                    font: AppTheme.font(AppTheme.sansFamily, 13, 500)
                                    color: AppColors.textSecondary
                                }
                                Row {
                                    spacing: 10
                                    CoinIcon { size: 36; anchors.verticalCenter: parent.verticalCenter }
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "balanceText"
                                        text: WalletView.balance
                                        font: AppTheme.font(AppTheme.serifFamily, 40, 600)
                                        color: AppColors.text
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: AppLocalizations.of.tr("coinsBadgeCoins")
                                        font: AppTheme.font(AppTheme.sansFamily, 14, 400)
                                        color: AppColors.textSecondary
                                        anchors.baseline: parent.children[1].baseline
                                    }
                                }
                            }
                        }

                        AdFreeBanner {
                            width: parent.width
                            visible: page.banner.shown === true
                            info: page.banner
                            onClicked: WalletPopups.showAdFreeSheet(page, "wallet")
                        }

                        SectionLabel { text: AppLocalizations.of.tr("coinsEarn") }

                        Rectangle {
                            width: parent.width
                            height: daily.implicitHeight
                            radius: 14
                            color: AppColors.surface
                            border.width: 1
                            border.color: AppColors.hairline
                            DailyRewardCard { id: daily; width: parent.width }
                        }

                        ReadingMilestoneTile {
                            width: parent.width
                            visible: page.milestones.title !== undefined
                            milestones: page.milestones
                        }

                        WelcomeBonusTile {
                            width: parent.width
                            visible: WalletView.welcome.shown === true
                            info: WalletView.welcome
                            // The account page takes the wallet's place: signing up is where this leads.
                            onClicked: Navigation.go("/settings/account")
                        }

                        SectionLabel { text: AppLocalizations.of.tr("coinsHistory") }

                        Column {
                            objectName: "historyEmpty"
                            width: parent.width
                            visible: WalletView.transactionsLoaded && WalletView.transactions.length === 0
                            topPadding: 16
                            spacing: 6
                            AppIcon { name: "toll"; size: 40; color: AppColors.textMuted; anchors.horizontalCenter: parent.horizontalCenter }
                            Text {
                                textFormat: Text.PlainText
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: AppLocalizations.of.tr("coinsHistoryEmpty")
                                font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                                color: AppColors.text
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: AppLocalizations.of.tr("coinsHistoryEmptyHint")
                                font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                                color: AppColors.textSecondary
                            }
                        }
                        StyledBusyIndicator {
                            visible: !WalletView.transactionsLoaded
                            running: visible
                            width: 28
                            height: 28
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                    }
                }
            }
        }
    }
}
