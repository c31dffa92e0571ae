pragma Singleton
import QtQuick
import Velmora.Components
import Velmora.Wallet

// Where the wallet's sheets and popups open: over the given item, each destroyed once it closed. The popups
// asked for from C++ (WalletView.popupRequested) open over the item attached last.
QtObject {
    id: popups
    property Item host: null
    // Made on first use from their files: the sheets themselves open others through this object.
    property var made: ({})
    function component(name) {
        if (!made[name]) {
            const c = Qt.createComponent(Qt.resolvedUrl(name + ".qml"), Component.PreferSynchronous, popups)
            if (c.status === Component.Error)
                console.warn("WalletPopups: " + c.errorString())
            made[name] = c
        }
        return made[name]
    }
    readonly property string adFreeSheet: "AdFreeSheet"
    readonly property string earnSheet: "EarnCoinsSheet"
    readonly property string insufficientSheet: "InsufficientCoinsSheet"
    readonly property string rewardPopup: "CoinRewardPopup"
    readonly property string checkInDialog: "DailyCheckInDialog"
    readonly property string loginNudge: "LoginNudgeDialog"

    function attach(item) {
        if (item)
            host = item
    }

    function open(type, context, properties, token) {
        const where = context || host
        if (!where) {
            if (token !== undefined)
                WalletView.popupClosed(token, false)
            return null
        }
        const popup = component(type).createObject(where, properties || {})
        if (!popup) {
            if (token !== undefined)
                WalletView.popupClosed(token, false)
            return null
        }
        popup.finished.connect(result => {
            if (token !== undefined)
                WalletView.popupClosed(token, result === true)
            popup.destroy()
        })
        popup.open()
        return popup
    }

    function showAdFreeSheet(context, source) { return open(adFreeSheet, context, { source: source }) }
    function showEarnCoinsSheet(context) { return open(earnSheet, context, {}) }
    // `token`: a request of the wallet's own (WalletView.present), answered when the popup closes.
    function showInsufficientCoinsSheet(context, balance, price, message, token) {
        return open(insufficientSheet, context, { balance: balance, price: price, message: message || "" }, token)
    }
    function showCoinRewardPopup(context, amount, message, title, primaryLabel, token) {
        const props = { amount: amount, message: message, title: title }
        if (primaryLabel)
            props.primaryLabel = primaryLabel
        return open(rewardPopup, context, props, token)
    }

    // The wallet's messages (a failed claim, no ad ready, a purchase refused) go to the root snack bar.
    property Connections messages: Connections {
        target: WalletView
        function onMessage(text, success) { AppNotices.showText(text) }
    }

    property Connections requests: Connections {
        target: WalletView
        function onPopupRequested(token, kind, args) {
            if (kind === "checkIn")
                popups.open(popups.checkInDialog, null, { coins: args.coins, tomorrow: args.tomorrow, rewards: args.rewards, streakDay: args.streakDay }, token)
            else if (kind === "reward")
                popups.showCoinRewardPopup(null, args.amount, args.message, args.title, args.primaryLabel, token)
            else if (kind === "loginNudge")
                popups.open(popups.loginNudge, null, { balance: args.balance }, token)
            else if (kind === "earn")
                popups.open(popups.earnSheet, null, {}, token)
            else if (kind === "adFree")
                popups.open(popups.adFreeSheet, null, { source: args.source || "wallet" }, token)
            else if (kind === "insufficient")
                popups.showInsufficientCoinsSheet(null, args.balance, args.price, args.message, token)
            else
                WalletView.popupClosed(token, false)
        }
    }
}
