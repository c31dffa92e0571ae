import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Catalogs

// One recording: cover, title, author and meta line; its progress (an add's, or the background download's with
// its status line); Listen and add, or downloading and cancel, or (on the shelf) Listen and stop downloading; the
// description and, for two parts or more, the numbered sections.
Rectangle {
    id: sheet
    objectName: "audiobookCatalogSheet"
    property var item: ({})
    readonly property string identifier: item && item.identifier ? item.identifier : ""
    readonly property string bookKey: {
        const library = AudiobookCatalogHub.library
        return item && item.pageUrl && library[item.pageUrl] !== undefined ? library[item.pageUrl] : ""
    }
    readonly property real progress: {
        const _ = AudiobookCatalogHub.progressRevision
        return identifier.length > 0 ? AudiobookCatalogHub.progressOf(identifier, item.pageUrl) : -1
    }
    readonly property bool adding: {
        const _ = AudiobookCatalogHub.progressRevision
        return identifier.length > 0 && AudiobookCatalogHub.adding(identifier)
    }
    readonly property string fetchLabel: {
        const _ = AudiobookCatalogHub.progressRevision
        return item && item.pageUrl ? AudiobookCatalogHub.fetchLabel(item.pageUrl) : ""
    }
    AudiobookCatalogSheetModel {
        id: details
        identifier: sheet.identifier
        itemDurationMs: sheet.item && sheet.item.durationMs !== undefined ? sheet.item.durationMs : -1
    }
    Connections {
        target: AudiobookCatalogHub
        function onListenStarted(identifier) { if (identifier === sheet.identifier) Sheets.close(sheet, null) }
    }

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
                AudiobookCatalogCover { id: cover; item: sheet.item; edge: 104; coverUrl: details.coverUrl }
                Column {
                    width: parent.width - cover.width - 16
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: sheet.item ? sheet.item.title : ""
                        wrapMode: Text.Wrap
                        font: AppTheme.font(AppTheme.serifFamily, 20, 600)
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: text.length > 0
                        text: sheet.item && sheet.item.author ? sheet.item.author : ""
                        wrapMode: Text.Wrap
                        font: AppTheme.font(AppTheme.sansFamily, 14)
                        color: AppColors.textSecondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "audiobookSheetMeta"
                        width: parent.width
                        visible: text.length > 0
                        text: details.metaLine
                        wrapMode: Text.Wrap
                        font: AppTheme.font(AppTheme.sansFamily, 12)
                        color: AppColors.textMuted
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 6
                visible: sheet.progress >= 0
                AppProgressBar {
                    width: parent.width
                    indeterminate: sheet.progress <= 0
                    value: Math.max(0, sheet.progress)
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !sheet.adding && sheet.fetchLabel.length > 0
                    text: sheet.fetchLabel
                    font: AppTheme.font(AppTheme.sansFamily, 12)
                    color: AppColors.textSecondary
                }
            }
            Column {
                width: parent.width
                spacing: 10
                CatalogSheetButton {
                    objectName: "audiobookSheetPrimary"
                    width: parent.width
                    label: sheet.adding ? AppLocalizations.of.tr("catalogDownloading") : AppLocalizations.of.tr("readerActionListen")
                    actionable: !sheet.adding && (sheet.bookKey !== "" || details.hasAudio)
                    onPressed: {
                        if (sheet.bookKey !== "") {
                            const key = sheet.bookKey
                            Sheets.close(sheet, null)
                            AudiobookCatalogHub.listen(key)
                        } else {
                            AudiobookCatalogHub.add(sheet.item, true)
                        }
                    }
                }
                CatalogSheetButton {
                    objectName: "audiobookSheetSecondary"
                    width: parent.width
                    secondary: true
                    visible: sheet.adding || sheet.bookKey === "" || sheet.fetchLabel.length > 0
                    label: sheet.adding ? AppLocalizations.of.tr("commonCancel")
                         : sheet.bookKey === "" ? AppLocalizations.of.tr("catalogAdd") : AppLocalizations.of.tr("audiobookStopDownload")
                    actionable: sheet.adding || sheet.bookKey !== "" || details.hasAudio
                    onPressed: sheet.adding || sheet.bookKey !== "" ? AudiobookCatalogHub.cancel(sheet.item)
                                                                   : AudiobookCatalogHub.add(sheet.item, false)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "audiobookSheetNoAudio"
                width: parent.width
                visible: !details.hasAudio
                text: AppLocalizations.of.tr("audiobookCatalogNoAudio")
                wrapMode: Text.Wrap
                font: AppTheme.font(AppTheme.sansFamily, 13)
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: text.length > 0
                text: details.description
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.35)
                font: AppTheme.font(AppTheme.sansFamily, 14)
                color: AppColors.text
            }
            StyledBusyIndicator { visible: details.status === "loading"; running: visible; width: 20; height: 20 }
            Column {
                objectName: "audiobookSheetSections"
                width: parent.width
                visible: details.sections.length > 0
                Repeater {
                    model: details.sections
                    delegate: Item {
                        required property var modelData
                        width: parent.width
                        height: 36
                        Text {
                            textFormat: Text.PlainText
                            id: number
                            width: 34
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.number
                            font: AppTheme.font(AppTheme.sansFamily, 13)
                            color: AppColors.textMuted
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.left: number.right
                            anchors.right: clock.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: AppTheme.font(AppTheme.sansFamily, 14)
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: clock
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.clock
                            font: AppTheme.font(AppTheme.sansFamily, 13)
                            color: AppColors.textSecondary
                        }
                    }
                }
            }
        }
    }
}
