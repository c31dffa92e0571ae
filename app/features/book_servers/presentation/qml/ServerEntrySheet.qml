import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookServers

// One book of a server: cover, title, author, format, summary, and the button that downloads it, cancels the
// download, or opens the imported book. It follows the download as it runs.
Item {
    id: sheet
    objectName: "entrySheet"
    property var model
    property int index: -1
    property var entry: model ? model.entry(index) : ({})
    Connections {
        target: sheet.model
        function onEntryChanged() { sheet.entry = sheet.model.entry(sheet.index) }
    }
    readonly property bool inLibrary: entry.bookKey !== undefined && entry.bookKey !== ""
    readonly property bool running: entry.fraction !== undefined && entry.fraction >= 0
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 14
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            ServerCover {
                Layout.preferredWidth: 96
                Layout.preferredHeight: 144
                Layout.alignment: Qt.AlignTop
                title: sheet.entry.title || ""
                cover: sheet.entry.cover || ""
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: sheet.entry.title || ""
                    wrapMode: Text.WordWrap
                    font: AppTheme.font(AppTheme.serifFamily, 22)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.15)
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !!sheet.entry.author
                    Layout.fillWidth: true
                    text: sheet.entry.author || ""
                    wrapMode: Text.WordWrap
                    font: AppTheme.font(AppTheme.sansFamily, 13.5)
                    color: AppColors.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !!sheet.entry.formatLabel
                    text: sheet.entry.formatLabel || ""
                    font: AppTheme.font(AppTheme.monoFamily, 11, 400, AppTheme.tracking(0.4, text))
                    color: AppColors.textSecondary
                }
            }
        }
        Flickable {
            visible: !!sheet.entry.summary
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(180, summary.implicitHeight)
            contentHeight: summary.implicitHeight
            clip: true
            Text {
                textFormat: Text.PlainText
                id: summary
                width: parent.width
                text: sheet.entry.summary || ""
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 14.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.45)
                color: Qt.alpha(AppColors.text, 0.82)
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "notDownloadable"
            visible: !sheet.entry.downloadable
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("libraryServerNotDownloadable")
            wrapMode: Text.WordWrap
            font: AppTheme.font(AppTheme.sansFamily, 12.5)
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.5)
            color: AppColors.textSecondary
        }
        AppProgressBar {
            objectName: "downloadProgress"
            visible: sheet.running && !sheet.inLibrary
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            value: sheet.running ? sheet.entry.fraction : 0
            Material.accent: AppColors.accent
        }
        RemotePrimaryButton {
            objectName: "entryAction"
            Layout.fillWidth: true
            label: sheet.inLibrary ? AppLocalizations.of.tr("readerOpen")
                 : sheet.running ? AppLocalizations.of.tr("catalogCancelDownload", sheet.entry.title || "")
                 : AppLocalizations.of.tr("readerActionDownload")
            actionable: sheet.inLibrary || sheet.running || !!sheet.entry.downloadable
            onClicked: {
                if (sheet.inLibrary) {
                    const key = sheet.entry.bookKey
                    Sheets.close(sheet, null)
                    Navigation.push("/books/" + encodeURIComponent(key))
                } else if (sheet.running) {
                    sheet.model.cancelDownload(sheet.index)
                } else {
                    sheet.model.download(sheet.index)
                }
            }
        }
    }
}
