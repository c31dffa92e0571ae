import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Downloads

// The downloads tab: jobs running, finished and failed, the automatic-download row, clear finished.
Rectangle {
    id: screen
    property var args: ({})
    // The rows; the application's model unless a caller (previews) gives one.
    property DownloadsScreenModel model: DownloadsScreenModel {}
    color: AppColors.background

    Component.onCompleted: if (!model.loaded) model.refresh()

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 32, 760)
            x: (flick.width - width) / 2
            y: 24
            spacing: 12

            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("downloadsHeaderEyebrow")
                color: AppColors.textMuted
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                font.letterSpacing: AppTheme.tracking(1.5, text)
            }
            RowLayout {
                Layout.fillWidth: true
                // The title's two pieces on one line, the second emphasised.
                Row {
                    Layout.fillWidth: true
                    clip: true
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("downloadsTitleOffline")
                        color: AppColors.text
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 30
                    }
                    Text {
                        objectName: "downloadsTitleEmphasis"
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("downloadsTitleLibrary")
                        color: AppColors.accent
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 30
                        font.italic: true
                    }
                }
                Button {
                    font.capitalization: Font.MixedCase
                    visible: screen.model.completed.length + screen.model.failed.length > 0
                    flat: true
                    text: AppLocalizations.of.tr("downloadsClearFinished")
                    onClicked: clearDialog.open()
                }
            }

            // What is saved for reading offline.
            Row {
                objectName: "downloadsStats"
                spacing: 32
                Repeater {
                    model: [{ value: screen.model.savedChapters, label: AppLocalizations.of.tr("downloadsStatChapters") },
                            { value: screen.model.savedNovels, label: AppLocalizations.of.tr("downloadsStatNovels") }]
                    delegate: Column {
                        required property var modelData
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.value + " " + modelData.label
                        Text {
                            textFormat: Text.PlainText
                            text: String(modelData.value)
                            color: AppColors.text
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 24
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.label
                            color: AppColors.textMuted
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }

            // Automatic downloads.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: autoRow.implicitHeight + 24
                radius: 12
                color: AppColors.surface
                border.color: AppColors.hairline
                RowLayout {
                    id: autoRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    AppIcon { name: "download_for_offline"; size: 24; color: AppColors.accent }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("autoDownloadSheetTitle")
                            color: AppColors.text
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 15
                            font.weight: Font.Medium
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr("downloadsAutoRowSubtitle")
                            color: AppColors.textSecondary
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }

            // Nothing at all: no entry in any list and no chapter saved.
            ColumnLayout {
                objectName: "downloadsNothingSaved"
                visible: screen.model.loaded && screen.model.nothingSaved
                Layout.fillWidth: true
                Layout.topMargin: 48
                spacing: 8
                AppIcon { Layout.alignment: Qt.AlignHCenter; name: "download_for_offline"; size: 48; color: AppColors.textMuted }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: AppLocalizations.of.tr("downloadsEmptyTitle")
                    color: AppColors.text
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 20
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: AppLocalizations.of.tr("downloadsEmptyBody")
                    color: AppColors.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }
            }

            Repeater {
                model: [
                    { key: "downloadsSectionDownloading", rows: screen.model.downloading, kind: "active" },
                    { key: "downloadsTranslatingSection", rows: screen.model.translating, kind: "translating" }
                ]
                delegate: jobSection
            }

            // The novels read from whose downloads stop short of the end of the book, from the chapter being
            // read on; a row opens the download sheet at that chapter. Three at first, the rest on "Show all".
            ColumnLayout {
                id: aheadSection
                objectName: "downloadsAheadSection"
                property bool showAll: false
                readonly property var rows: screen.model.behind
                visible: rows.length > 0
                Layout.fillWidth: true
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    Layout.topMargin: 12
                    text: AppLocalizations.of.tr("downloadsSectionAhead").toUpperCase() + "  ·  " + aheadSection.rows.length
                    color: AppColors.textMuted
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    font.letterSpacing: AppTheme.tracking(1.2, text)
                }
                Repeater {
                    model: aheadSection.showAll ? aheadSection.rows : aheadSection.rows.slice(0, 3)
                    delegate: Rectangle {
                        id: aheadRow
                        required property var modelData
                        objectName: "downloadsAheadRow"
                        Layout.fillWidth: true
                        implicitHeight: aheadColumn.implicitHeight + 24
                        radius: 12
                        color: aheadTap.hovered ? AppColors.surfaceRaised : AppColors.surface
                        border.color: AppColors.hairline
                        Accessible.role: Accessible.Button
                        Accessible.name: aheadRow.modelData.title + ", " + aheadMissing.text
                        Accessible.onPressAction: aheadRow.open()
                        function open() {
                            DownloadSheets.showDownloadSheet(screen, aheadRow.modelData.chapterCount, aheadRow.modelData.novelKey,
                                                             aheadRow.modelData.title, aheadRow.modelData.fromChapter)
                        }
                        HoverHandler { id: aheadTap; cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: aheadRow.open() }
                        RowLayout {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.margins: 12
                            spacing: 8
                            ColumnLayout {
                                id: aheadColumn
                                Layout.fillWidth: true
                                spacing: 4
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: aheadRow.modelData.title
                                    color: AppColors.text
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 15
                                    font.weight: Font.Medium
                                    elide: Text.ElideRight
                                }
                                Text {
                                    id: aheadMissing
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: AppLocalizations.of.tr("downloadsAheadMissing", aheadRow.modelData.missing,
                                                                 aheadRow.modelData.fromChapter)
                                    color: AppColors.textSecondary
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 13
                                    elide: Text.ElideRight
                                }
                            }
                            AppIcon { name: "download"; size: 20; color: AppColors.textMuted }
                        }
                    }
                }
                Button {
                    objectName: "downloadsAheadShowAll"
                    font.capitalization: Font.MixedCase
                    visible: !aheadSection.showAll && aheadSection.rows.length > 3
                    flat: true
                    text: AppLocalizations.of.tr("downloadsShowAll")
                    onClicked: aheadSection.showAll = true
                }
            }

            Repeater {
                model: [
                    { key: "downloadsSectionCompleted", rows: screen.model.completed, kind: "done" },
                    { key: "downloadsSectionFailedCancelled", rows: screen.model.failed, kind: "failed" }
                ]
                delegate: jobSection
            }

            // A section of jobs: its heading and one card per row.
            Component {
                id: jobSection
                ColumnLayout {
                    id: section
                    required property var modelData
                    objectName: "downloadsSection:" + modelData.kind
                    visible: modelData.rows.length > 0
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr(section.modelData.key).toUpperCase() + "  ·  " + section.modelData.rows.length
                            color: AppColors.textMuted
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            font.letterSpacing: AppTheme.tracking(1.2, text)
                        }
                        Button {
                            objectName: "cancelAllDownloads"
                            font.capitalization: Font.MixedCase
                            visible: section.modelData.kind === "active"
                            flat: true
                            text: AppLocalizations.of.tr("downloadsCancelAll")
                            Material.foreground: AppColors.error
                            onClicked: screen.model.cancelAll(section.modelData.rows)
                        }
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: Rectangle {
                            id: rowItem
                            required property var modelData
                            readonly property var job: modelData
                            Layout.fillWidth: true
                            implicitHeight: rowColumn.implicitHeight + 24
                            radius: 12
                            color: AppColors.surface
                            border.color: AppColors.hairline
                            ColumnLayout {
                                id: rowColumn
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 12
                                spacing: 6
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: rowItem.job.title
                                        color: AppColors.text
                                        font.family: AppTheme.sansFamily
                                        font.pixelSize: 15
                                        font.weight: Font.Medium
                                        elide: Text.ElideRight
                                    }
                                    // A running request split into several jobs: how many.
                                    Text {
                                        objectName: "downloadsSlices"
                                        textFormat: Text.PlainText
                                        visible: text.length > 0
                                        text: section.modelData.kind === "translating" ? "" : screen.model.slicesText(rowItem.job)
                                        color: AppColors.textMuted
                                        font.family: AppTheme.sansFamily
                                        font.pixelSize: 12
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        visible: section.modelData.kind === "active"
                                        text: screen.model.statusText(rowItem.job)
                                        color: AppColors.accent
                                        font.family: AppTheme.sansFamily
                                        font.pixelSize: 12
                                    }
                                    // A novel finished or failed over several requests: how many.
                                    Rectangle {
                                        objectName: "downloadsBatchBadge"
                                        visible: badge.text.length > 0
                                        implicitWidth: badge.implicitWidth + 12
                                        implicitHeight: badge.implicitHeight + 4
                                        radius: height / 2
                                        color: AppColors.surfaceRaised
                                        border.color: AppColors.hairline
                                        Text {
                                            id: badge
                                            anchors.centerIn: parent
                                            textFormat: Text.PlainText
                                            text: section.modelData.kind === "translating" ? "" : screen.model.badgeText(rowItem.job)
                                            color: AppColors.textSecondary
                                            font.family: AppTheme.sansFamily
                                            font.pixelSize: 11
                                        }
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        visible: !rowItem.job.inLibrary
                                        text: AppLocalizations.of.tr("downloadsRemovedFromLibrary")
                                        color: AppColors.textMuted
                                        font.family: AppTheme.sansFamily
                                        font.pixelSize: 12
                                    }
                                    ToolButton {
                                        visible: section.modelData.kind === "failed"
                                        text: "\ue5d5"
                                        font.family: "Material Icons"
                                        ToolTip.visible: hovered
                                        ToolTip.text: AppLocalizations.of.tr("downloadsRetryAll")
                                        onClicked: screen.model.retryRow(rowItem.job)
                                    }
                                    // A finished job that could not save every chapter fetches the rest (the saved ones stay).
                                    Button {
                                        font.capitalization: Font.MixedCase
                                        objectName: "downloadsGetMissing"
                                        visible: section.modelData.kind === "done" && rowItem.job.progress < rowItem.job.total
                                                 && rowItem.job.inLibrary
                                        flat: true
                                        text: AppLocalizations.of.tr("downloadsGetMissing")
                                        onClicked: screen.model.getMissing(rowItem.job)
                                    }
                                    ToolButton {
                                        visible: section.modelData.kind !== "translating"
                                        text: "\ue5cd"
                                        font.family: "Material Icons"
                                        onClicked: section.modelData.kind === "active" ? screen.model.cancelRow(rowItem.job)
                                                                                       : screen.model.removeRow(rowItem.job)
                                    }
                                    Button {
                                        font.capitalization: Font.MixedCase
                                        objectName: "stopTranslation"
                                        visible: section.modelData.kind === "translating"
                                        flat: true
                                        text: AppLocalizations.of.tr("aiBulkTranslateStop")
                                        Material.foreground: AppColors.error
                                        onClicked: screen.model.stopTranslation(rowItem.job.novelKey)
                                    }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    color: section.modelData.kind === "failed" ? AppColors.error : AppColors.textSecondary
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 13
                                    elide: Text.ElideRight
                                    text: {
                                        const job = rowItem.job
                                        if (section.modelData.kind === "translating")
                                            return job.status === "queued" ? AppLocalizations.of.tr("aiBulkTranslateQueued")
                                                : AppLocalizations.of.tr("aiBulkTranslateProgress", job.done + job.failed, job.total)
                                        return screen.model.progressText(job)
                                    }
                                }
                                AppProgressBar {
                                    visible: section.modelData.kind === "active"
                                    Layout.fillWidth: true
                                    from: 0
                                    to: Math.max(1, rowItem.job.total)
                                    value: rowItem.job.progress
                                }
                                AppProgressBar {
                                    visible: section.modelData.kind === "translating"
                                    Layout.fillWidth: true
                                    from: 0
                                    to: Math.max(1, rowItem.job.total)
                                    value: rowItem.job.done + rowItem.job.failed
                                    indeterminate: rowItem.job.status === "queued" || rowItem.job.total === 0
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: section.modelData.kind === "active"
                                    text: screen.model.etaText(rowItem.job)
                                    color: AppColors.textMuted
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    AppDialog {
        id: clearDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        contentWidth: 300
        modal: true
        title: AppLocalizations.of.tr("downloadsClearFinished")
        // The toolkit's buttons in sentence case, as the application's own.
        font.capitalization: Font.MixedCase
        standardButtons: Dialog.Cancel | Dialog.Ok
        Label {
            textFormat: Text.PlainText
            width: 300
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("downloadsClearFinishedBody")
        }
        onAccepted: screen.model.clearFinished()
    }
}
