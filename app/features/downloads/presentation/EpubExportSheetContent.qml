import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Downloads

// Saving a novel as an EPUB book: the one-time notice, the range, the cover, progress and the result.
ColumnLayout {
    id: content
    property string novelKey
    property string title
    property int downloadedCount: 0
    property int chapterCount: 0
    property int firstDownloaded: 1
    property int lastDownloaded: 1
    // The downloaded chapters' one-based numbers, ascending.
    property var downloadedChapters: []
    function close(value) { Sheets.close(content, value) }
    // The export state; the application's unless a caller (previews) gives one.
    property var exporter: EpubExport
    Component.onCompleted: {
        const args = DownloadSheetRules.takePendingArgs()
        for (const key in args)
            content[key] = args[key]
    }
    property bool custom: false
    spacing: 10
    width: parent ? parent.width : 400

    readonly property bool rangeValid: !custom || (Number(fromField.text) >= firstDownloaded && Number(toField.text) <= lastDownloaded
                                                   && Number(fromField.text) <= Number(toField.text))
    // Of a custom range: the chapters it would save and those in it not downloaded.
    readonly property var rangeCounts: custom && rangeValid
                                       ? DownloadSheetRules.rangeCounts(downloadedChapters, Number(fromField.text), Number(toField.text))
                                       : ({ saved: downloadedCount, missing: 0 })
    readonly property bool nothingInRange: custom && rangeValid && rangeCounts.saved === 0

    Item { implicitHeight: 8 }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr("epubExportAction")
        color: AppColors.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: content.title
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        elide: Text.ElideRight
    }

    // The notice, until accepted once.
    ColumnLayout {
        visible: !content.exporter.noticeAccepted
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("epubExportNoticeTitle")
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("epubExportNoticeBody")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        AccentButton {
            font.capitalization: Font.MixedCase
            Layout.alignment: Qt.AlignRight
            Layout.bottomMargin: 16
            highlighted: true
            text: AppLocalizations.of.tr("epubExportNoticeAccept")
            onClicked: content.exporter.acceptNotice()
        }
    }

    ColumnLayout {
        visible: content.exporter.noticeAccepted
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 20; Layout.fillWidth: true
        spacing: 8

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: content.downloadedCount === 0
            text: AppLocalizations.of.tr("epubExportEmpty")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        Text {
            textFormat: Text.PlainText
            visible: content.downloadedCount > 0 && content.downloadedCount < content.chapterCount
            text: AppLocalizations.of.tr("epubExportDownloadedOf", content.downloadedCount, content.chapterCount)
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
        RowLayout {
            visible: content.downloadedCount > 0
            RadioButton { text: AppLocalizations.of.tr("epubExportRangeAll"); checked: !content.custom; onClicked: content.custom = false }
            RadioButton { text: AppLocalizations.of.tr("epubExportRangeCustom"); checked: content.custom; onClicked: content.custom = true }
        }
        RowLayout {
            visible: content.custom
            Layout.fillWidth: true
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("epubExportFrom") }
            TextField {
                id: fromField
                objectName: "epubExportFrom"
                Layout.fillWidth: true
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                text: String(content.firstDownloaded)
                validator: IntValidator { bottom: 1 }
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("epubExportTo") }
            TextField {
                id: toField
                objectName: "epubExportTo"
                Layout.fillWidth: true
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                text: String(content.lastDownloaded)
                validator: IntValidator { bottom: 1 }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: content.custom && !content.rangeValid
            text: AppLocalizations.of.tr("epubExportInvalidRange", content.firstDownloaded, content.lastDownloaded)
            color: AppColors.error
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
        Text {
            objectName: "epubRangeCount"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: content.downloadedCount > 0 && content.rangeValid
            wrapMode: Text.WordWrap
            text: content.nothingInRange ? AppLocalizations.of.tr("epubExportRangeNoneDownloaded")
                : content.rangeCounts.missing > 0
                  ? AppLocalizations.of.tr("epubExportChapterCount", content.rangeCounts.saved) + "  ·  "
                    + AppLocalizations.of.tr("epubExportRangeMissing", content.rangeCounts.missing)
                  : AppLocalizations.of.tr("epubExportChapterCount", content.rangeCounts.saved)
            color: content.nothingInRange ? AppColors.error : AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
        }
        // What goes into the book besides the chapters.
        Text {
            textFormat: Text.PlainText
            Layout.topMargin: 4
            visible: cover.visible
            text: AppLocalizations.of.tr("epubExportContentLabel")
            color: AppColors.textMuted
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            font.letterSpacing: AppTheme.tracking(1.2, text)
        }
        CheckBox { id: cover; visible: content.downloadedCount > 0; checked: true; text: AppLocalizations.of.tr("epubExportIncludeCover") }

        AppProgressBar {
            Layout.fillWidth: true
            visible: content.exporter.phase === "running"
            from: 0
            to: Math.max(1, content.exporter.total)
            value: content.exporter.done
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: content.exporter.phase !== "idle"
            wrapMode: Text.WordWrap
            color: content.exporter.phase === "failed" ? AppColors.error : AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            text: {
                const e = content.exporter
                if (e.phase === "running")
                    return AppLocalizations.of.tr("epubExportProgress", e.done, e.total)
                if (e.phase === "done")
                    return AppLocalizations.of.tr("epubExportDone", e.saved)
                if (e.phase === "failed")
                    return AppLocalizations.of.tr(e.errorKey)
                return ""
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: content.exporter.skipped > 0
            wrapMode: Text.WordWrap
            color: AppColors.textMuted
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            text: AppLocalizations.of.tr("epubExportSkipped", content.exporter.skipped)
        }
        RowLayout {
            Layout.fillWidth: true
            // Chapters not downloaded yet: the download sheet of the novel takes this sheet's place.
            Button {
                objectName: "epubDownloadMore"
                font.capitalization: Font.MixedCase
                flat: true
                visible: content.downloadedCount < content.chapterCount && content.exporter.phase !== "running"
                text: AppLocalizations.of.tr(content.downloadedCount === 0 ? "epubExportDownloadChapters" : "epubExportDownloadMore")
                onClicked: {
                    const host = content.Window.contentItem
                    const count = content.chapterCount, key = content.novelKey, title = content.title
                    content.close(null)
                    if (host)
                        DownloadSheets.showDownloadSheet(host, count, key, title, 0)
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: AppLocalizations.of.tr("backupCancel")
                onClicked: content.exporter.phase === "running" ? content.exporter.cancel() : content.close(null)
            }
            AccentButton {
                font.capitalization: Font.MixedCase
                highlighted: true
                enabled: content.downloadedCount > 0 && content.rangeValid && !content.nothingInRange
                         && content.exporter.phase !== "running"
                text: AppLocalizations.of.tr("epubExportAction")
                onClicked: content.exporter.start(content.novelKey, content.custom ? Number(fromField.text) - 1 : -1,
                                                  content.custom ? Number(toField.text) - 1 : -1, cover.checked)
            }
        }
    }
}
