import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Components

// The heads-up before a full-screen ad: a countdown to the ad and the ways around it (coins for ad-free time,
// or a rewarded ad for a stretch without full-screen ads). Only a button or the countdown ends it; the choice
// goes out once through `chosen`.
Item {
    id: sheet
    // preAdSheetOfferMap: balance, countdownSeconds, skipMinutes, skipOffered, coinsPerAd?, optionPrice?, optionLength?
    property var offer: ({})
    // The reader's colours (bg, text, textSecondary, surface, divider, accent).
    property var colors: ({})
    signal chosen(string choice)

    property int remaining: Math.max(offer.countdownSeconds || 0, 0)
    property bool ended: false
    readonly property bool hasOption: offer.optionPrice !== undefined
    readonly property int shortfall: hasOption ? offer.optionPrice - (offer.balance || 0) : 0

    // An outlined button (a border, an icon before the label) or a text button, both in the reader's accent.
    component PreAdButton: AbstractButton {
        id: button
        property bool outlined: false
        property string iconName: ""
        property string label: ""
        property var colors: ({})
        width: parent ? parent.width : 300
        implicitHeight: Math.max(44, content.implicitHeight + 20)
        Accessible.name: label
        background: Rectangle {
            radius: 12
            color: button.down ? Qt.rgba(button.colors.accent.r, button.colors.accent.g, button.colors.accent.b, 0.10) : "transparent"
            border.width: button.outlined ? 1 : 0
            border.color: Qt.rgba(button.colors.accent.r, button.colors.accent.g, button.colors.accent.b, 0.6)
        }
        contentItem: Row {
            id: content
            spacing: 8
            leftPadding: 12; rightPadding: 12
            AppIcon {
                visible: button.iconName !== ""
                name: button.iconName
                size: 18
                color: button.colors.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                objectName: button.objectName + "Label"
                width: Math.min(implicitWidth, button.width - 24 - (button.iconName !== "" ? 26 : 0))
                wrapMode: Text.Wrap
                text: button.label
                color: button.colors.accent
                font.pixelSize: 14; font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    function choose(choice) {
        if (ended)
            return
        ended = true
        countdown.stop()
        sheet.chosen(choice)
    }

    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 48

    Timer {
        id: countdown
        interval: 1000
        repeat: true
        running: sheet.remaining > 0 && !sheet.ended
        onTriggered: {
            sheet.remaining -= 1
            if (sheet.remaining < 1)
                sheet.choose("continueAd")
        }
    }

    Column {
        id: column
        x: 24; y: 24
        width: parent.width - 48
        spacing: 14
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52; height: 52; radius: 26
            color: Qt.rgba(sheet.colors.accent.r, sheet.colors.accent.g, sheet.colors.accent.b, 0.14)
            AppIcon { anchors.centerIn: parent; name: "smart_display"; size: 26; color: sheet.colors.accent }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "preAdTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("readerAdHeadsUpTitle")
            color: sheet.colors.text
            font.pixelSize: 18; font.weight: Font.Bold
        }
        PreAdButton {
            objectName: "preAdSpend"
            visible: sheet.hasOption && sheet.shortfall < 1
            outlined: true
            iconName: "toll"
            colors: sheet.colors
            label: sheet.hasOption ? AppLocalizations.of.tr("readerAdSpendCoins", sheet.offer.optionPrice, sheet.offer.optionLength) : ""
            onClicked: sheet.choose("spendCoins")
        }
        PreAdButton {
            objectName: "preAdEarn"
            visible: sheet.hasOption && sheet.shortfall >= 1
            colors: sheet.colors
            label: !visible ? ""
                 : sheet.offer.coinsPerAd !== undefined
                   ? AppLocalizations.of.tr("readerAdEarnCoinsByAd", sheet.shortfall, sheet.offer.coinsPerAd)
                   : AppLocalizations.of.tr("readerAdEarnCoins", sheet.shortfall)
            onClicked: sheet.choose("earnCoins")
        }
        PreAdButton {
            objectName: "preAdWatch"
            visible: sheet.offer.skipOffered === true
            outlined: true
            iconName: "play_arrow"
            colors: sheet.colors
            label: AppLocalizations.of.tr("readerAdWatchToSkip", sheet.offer.skipMinutes || 0)
            onClicked: sheet.choose("watchRewarded")
        }
        PreAdButton {
            objectName: "preAdContinue"
            colors: sheet.colors
            label: sheet.remaining > 0 ? AppLocalizations.of.tr("readerAdContinueCountdown", sheet.remaining)
                                       : AppLocalizations.of.tr("readerAdContinue")
            onClicked: sheet.choose("continueAd")
        }
    }
}
