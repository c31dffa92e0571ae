import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Catalogs

// One catalogue book: cover, title, author and meta line; its add, downloading/cancel or open actions, following
// a download it started until the book shows up on the shelf; the summary and subjects once the details came.
Rectangle {
    id: sheet
    objectName: "catalogBookSheet"
    property var book: ({})
    readonly property int bookId: book && book.bookId ? book.bookId : 0
    readonly property string bookKey: {
        const _ = GutenbergCatalogHub.library
        return bookId > 0 ? GutenbergCatalogHub.bookKeyOf(bookId) : ""
    }
    readonly property real progress: {
        const _ = GutenbergCatalogHub.progress
        return bookId > 0 ? GutenbergCatalogHub.progressOf(bookId) : -1
    }
    readonly property bool downloading: progress >= 0
    CatalogBookSheetModel { id: details; bookId: sheet.bookId }
    readonly property var coverBook: ({ title: book ? book.title : "", coverUrl: details.coverUrl })

    implicitHeight: content.implicitHeight + 8 + 24
    implicitWidth: 520
    color: AppColors.surfaceRaised
    radius: 24
    border.width: 0.5
    border.color: AppColors.hairline

    Flickable {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: 24
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: content
            x: 20
            width: parent.width - 40
            spacing: 14
            SheetHandleBox { handleWidth: 36; anchors.horizontalCenter: parent.horizontalCenter }
            Row {
                width: parent.width
                spacing: 16
                CatalogCover { id: cover; book: sheet.coverBook; large: true }
                Column {
                    width: parent.width - cover.width - 16
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        objectName: "catalogSheetTitle"
                        width: parent.width
                        text: sheet.book ? sheet.book.title : ""
                        wrapMode: Text.Wrap
                        font: AppTheme.font(AppTheme.serifFamily, 20, 600)
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: text.length > 0
                        text: sheet.book && sheet.book.author ? sheet.book.author : ""
                        wrapMode: Text.Wrap
                        font: AppTheme.font(AppTheme.sansFamily, 14)
                        color: AppColors.textSecondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "catalogSheetMeta"
                        width: parent.width
                        visible: text.length > 0
                        text: details.metaLine
                        wrapMode: Text.Wrap
                        font: AppTheme.font(AppTheme.sansFamily, 12)
                        color: AppColors.textMuted
                    }
                }
            }
            AppProgressBar {
                width: parent.width
                visible: sheet.downloading && sheet.bookKey === ""
                indeterminate: sheet.progress <= 0
                value: Math.max(0, sheet.progress)
            }
            CatalogSheetButton {
                objectName: "catalogSheetOpen"
                width: parent.width
                visible: sheet.bookKey !== ""
                label: AppLocalizations.of.tr("readerOpen")
                onPressed: {
                    const key = sheet.bookKey
                    Sheets.close(sheet, null)
                    Navigation.push("/books/" + encodeURIComponent(key))
                }
            }
            CatalogSheetButton {
                objectName: "catalogSheetAdd"
                width: parent.width
                visible: sheet.bookKey === "" && !sheet.downloading
                label: AppLocalizations.of.tr("catalogAdd")
                actionable: details.hasEpub
                onPressed: GutenbergCatalogHub.add(sheet.bookId, sheet.book.title, sheet.book.author || "")
            }
            Column {
                width: parent.width
                spacing: 10
                visible: sheet.bookKey === "" && sheet.downloading
                CatalogSheetButton {
                    objectName: "catalogSheetDownloading"
                    width: parent.width
                    label: AppLocalizations.of.tr("catalogDownloading")
                    actionable: false
                }
                CatalogSheetButton {
                    objectName: "catalogSheetCancel"
                    width: parent.width
                    secondary: true
                    label: AppLocalizations.of.tr("commonCancel")
                    onPressed: GutenbergCatalogHub.cancel(sheet.bookId)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "catalogSheetNoEpub"
                width: parent.width
                visible: !details.hasEpub
                text: AppLocalizations.of.tr("catalogNoEpub")
                wrapMode: Text.Wrap
                font: AppTheme.font(AppTheme.sansFamily, 13)
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: text.length > 0
                text: details.summary
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.35)
                font: AppTheme.font(AppTheme.sansFamily, 14)
                color: AppColors.text
            }
            StyledBusyIndicator {
                objectName: "catalogSheetDetailsSpinner"
                visible: details.status === "loading"
                running: visible
                // The ring itself 20 across: the control style would pad it inward to 8.
                padding: 0
                width: 20
                height: 20
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: text.length > 0
                text: details.subjects
                wrapMode: Text.Wrap
                font: AppTheme.font(AppTheme.sansFamily, 12)
                color: AppColors.textMuted
            }
        }
    }
}
