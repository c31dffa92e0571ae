import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Downloads

// The chapter download sheet's content: a range, quick picks, replacing saved chapters, and the mobile-data
// question before starting when only Wi-Fi is allowed.
ColumnLayout {
    id: content
    property int chapterCount: 0
    property string novelKey
    property string title
    property int fromChapter: 0
    property bool wifiOnly: DownloadSheetRules.wifiOnly()
    // The novel's downloaded chapters (one-based numbers, ascending), read when the sheet opens.
    property var downloadedChapters: []
    // Set by the sheet: closes it with a value.
    function close(value) { Sheets.close(content, value) }
    Component.onCompleted: {
        const args = DownloadSheetRules.takePendingArgs()
        for (const key in args)
            content[key] = args[key]
        if (novelKey.length > 0)
            DownloadSheetRules.readDownloaded(novelKey)
    }
    Connections {
        target: DownloadSheetRules
        function onDownloadedRead(key, chapters) {
            if (key === content.novelKey)
                content.downloadedChapters = chapters
        }
    }
    readonly property string error: DownloadSheetRules.rangeError(Number(fromField.text), Number(toField.text), chapterCount)
    readonly property int selected: error.length === 0 ? Number(toField.text) - Number(fromField.text) + 1 : 0
    // Of the chosen range: the chapters already saved, and those a start would fetch (all of them when the
    // saved ones are downloaded again).
    readonly property int alreadyDownloaded: error.length === 0
        ? DownloadSheetRules.rangeCounts(downloadedChapters, Number(fromField.text), Number(toField.text)).saved : 0
    readonly property int toFetch: replace.checked ? selected : selected - alreadyDownloaded
    property bool starting: false
    property bool askingMobileData: false
    // While downloads cost coins, the first press asks to spend them; the second starts.
    property bool askingSpend: false
    // While downloads cost coins: the cost line, and what stops the range (more than the cap, or too few coins).
    readonly property var coins: DownloadSheetRules.coins()
    readonly property string coinLimit: DownloadSheetRules.coinLimit(selected)
    readonly property int coinsMissing: coins.costs ? Math.max(0, selected * coins.cost - coins.balance) : 0

    spacing: 12
    width: parent ? parent.width : 400

    function start() {
        if (!askingSpend && coins.costs === true) {
            askingSpend = true
            return
        }
        if (!askingMobileData && DownloadSheetRules.needsMobileDataQuestion(wifiOnly)) {
            askingMobileData = true
            return
        }
        starting = true
        DownloadSheetRules.start(novelKey, Number(fromField.text), Number(toField.text), replace.checked)
        AppNotices.showText(AppLocalizations.of.tr("downloadsBackgroundSnack"))
        close(true)
    }

    Item { implicitHeight: 8 }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        text: AppLocalizations.of.tr("downloadsSheetTitle")
        color: AppColors.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        text: content.title
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        elide: Text.ElideRight
    }

    Flow {
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: DownloadSheetRules.quickPicks(content.chapterCount, content.fromChapter)
            delegate: Button {
                font.capitalization: Font.MixedCase
                required property var modelData
                flat: false
                text: AppLocalizations.of.tr(modelData.key, modelData.arg)
                onClicked: {
                    fromField.text = String(modelData.from)
                    toField.text = String(modelData.to)
                }
            }
        }
    }

    RowLayout {
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("downloadsFromChapterLabel"); color: AppColors.textSecondary }
            TextField {
                id: fromField
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                Layout.fillWidth: true
                text: String(Math.max(1, content.fromChapter || 1))
                inputMethodHints: Qt.ImhDigitsOnly
                validator: IntValidator { bottom: 1 }
                placeholderText: AppLocalizations.of.tr("downloadsChapterFieldHelper", content.chapterCount)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("downloadsToChapterLabel"); color: AppColors.textSecondary }
            TextField {
                id: toField
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                Layout.fillWidth: true
                text: String(content.chapterCount)
                inputMethodHints: Qt.ImhDigitsOnly
                validator: IntValidator { bottom: 1 }
                placeholderText: AppLocalizations.of.tr("downloadsChapterFieldHelper", content.chapterCount)
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: content.error.length > 0
        text: content.error.length > 0 ? AppLocalizations.of.tr(content.error, content.chapterCount) : ""
        color: AppColors.error
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        visible: content.error.length === 0
        text: content.alreadyDownloaded > 0
              ? AppLocalizations.of.tr("downloadsChaptersSelected", content.selected) + "  ·  "
                + AppLocalizations.of.tr("downloadsAlreadyDownloadedSummary", content.alreadyDownloaded, content.toFetch)
              : AppLocalizations.of.tr("downloadsChaptersSelected", content.selected)
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
    }
    CheckBox {
        id: replace
        objectName: "replaceDownloaded"
        Layout.leftMargin: 12
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: content.alreadyDownloaded > 0
        text: AppLocalizations.of.tr("downloadsReplaceDownloaded", content.alreadyDownloaded)
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: replace.visible
        text: AppLocalizations.of.tr("downloadsReplaceDownloadedHint")
        color: AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }

    Text {
        textFormat: Text.PlainText
        objectName: "downloadCoinCost"
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: content.coins.costs === true && content.error.length === 0
        text: visible ? AppLocalizations.of.tr("downloadsCoinCost", content.selected * content.coins.cost, content.coins.balance) : ""
        color: content.coinLimit.length > 0 ? AppColors.error : AppColors.textSecondary
        font.family: AppTheme.monoFamily
        font.pixelSize: 12
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: content.coinLimit === "downloadsMaxChaptersPerBatch"
        text: visible ? AppLocalizations.of.tr("downloadsMaxChaptersPerBatch", content.coins.cap) : ""
        color: AppColors.error
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
    }
    Rectangle {
        objectName: "downloadCoinsShort"
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: content.coinLimit === "coinsInsufficientTitle"
        implicitHeight: shortColumn.implicitHeight + 24
        radius: 12
        color: AppColors.surfaceRaised
        ColumnLayout {
            id: shortColumn
            anchors.fill: parent
            anchors.margins: 12
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("coinsInsufficientTitle")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: Font.Medium
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("coinsInsufficientMessage", content.coinsMissing, content.coinsMissing === 1 ? "" : "s")
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: AppLocalizations.of.tr("coinsEarnMoreCoins")
                onClicked: ChapterDownloads.coinsShort(content.coins.balance, content.selected * content.coins.cost)
            }
        }
    }

    Rectangle {
        objectName: "downloadSpendQuestion"
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: content.askingSpend
        implicitHeight: spend.implicitHeight + 24
        radius: 12
        color: AppColors.surfaceRaised
        ColumnLayout {
            id: spend
            anchors.fill: parent
            anchors.margins: 12
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("downloadsConfirmDownloadTitle")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: Font.Medium
            }
            Text {
                objectName: "downloadSpendBody"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: content.askingSpend ? AppLocalizations.of.tr("downloadsSpendConfirm", content.selected * content.coins.cost, content.selected) : ""
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }

    Rectangle {
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.fillWidth: true
        visible: content.askingMobileData
        implicitHeight: mobile.implicitHeight + 24
        radius: 12
        color: AppColors.surfaceRaised
        ColumnLayout {
            id: mobile
            anchors.fill: parent
            anchors.margins: 12
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("downloadsNotOnWifiTitle")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: Font.Medium
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("downloadsMobileDataBody")
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }

    RowLayout {
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.bottomMargin: 20
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        Button {
            font.capitalization: Font.MixedCase
            flat: true
            text: AppLocalizations.of.tr("backupCancel")
            onClicked: content.close(null)
        }
        AccentButton {
            font.capitalization: Font.MixedCase
            highlighted: true
            objectName: "downloadStart"
            enabled: content.error.length === 0 && content.coinLimit.length === 0 && content.toFetch > 0 && !content.starting
            text: content.starting ? AppLocalizations.of.tr("downloadsStarting")
                : content.error.length === 0 && content.toFetch === 0 ? AppLocalizations.of.tr("downloadsAllAlreadyDownloaded")
                : AppLocalizations.of.tr("downloadsDownloadNChapters", content.toFetch)
            onClicked: content.start()
        }
    }
}
