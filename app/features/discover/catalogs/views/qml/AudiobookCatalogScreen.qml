import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookIntake
import Velmora.Catalogs

// "/catalog/audiobooks": free recorded audiobooks by title or author and language, most downloaded first until
// the user searches; rows add recordings (streamed when possible) and open each one's sheet.
FloatingSubpageScaffold {
    id: screen
    objectName: "audiobookCatalogScreen"
    property var args
    path: "/catalog/audiobooks"
    title: AppLocalizations.of.tr("audiobookCatalogTitle")
    desktopMaxWidth: 760
    actions: [
        HeaderIconButton {
            objectName: "audiobookCatalogMoreSites"
            icon: "travel_explore"
            tooltip: AppLocalizations.of.tr("audiobookCatalogMoreSites")
            onTapped: BookIntake.showFreeSources(1)
        }
    ]

    function tr(key, a) {
        return a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }

    AudiobookSearchModel {
        id: search
        objectName: "audiobookSearch"
        language: AudiobookCatalogHub.defaultLanguage()
    }
    AudiobookCatalogSheetOpener { id: sheetOpener }

    // The question before a whole download over a metered network.
    Connections {
        target: AudiobookCatalogHub
        function onWholeDownloadQuestion(id, title, text) {
            question.questionId = id
            question.title = title
            question.text = text
            question.open()
        }
    }
    AppDialog {
        id: question
        objectName: "audiobookWholeDownloadQuestion"
        property int questionId: 0
        property string text
        property bool answered: false
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, screen.width - 48)
        onOpened: answered = false
        onClosed: if (!answered) AudiobookCatalogHub.answerWholeDownload(questionId, false)
        contentItem: Text {
            textFormat: Text.PlainText
            text: question.text
            wrapMode: Text.Wrap
            font: AppTheme.font(AppTheme.sansFamily, 14)
            color: AppColors.text
        }
        footer: DialogButtonBox {
            Button {
                text: screen.tr("commonCancel")
                font.capitalization: Font.MixedCase
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "audiobookWholeDownloadContinue"
                text: screen.tr("readerAdContinue")
                font.capitalization: Font.MixedCase
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            onAccepted: {
                question.answered = true
                AudiobookCatalogHub.answerWholeDownload(question.questionId, true)
                question.close()
            }
            onRejected: question.close()
        }
    }

    ListView {
        id: list
        objectName: "audiobookCatalogList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: search.status === "ready" ? search.items : []
        onContentYChanged: {
            const left = Math.max(0, contentHeight - height - contentY)
            if (left < 600 && search.status === "ready" && !search.loadMoreFailed)
                search.loadMore()
        }
        onMovementStarted: forceActiveFocus()
        header: Column {
            width: list.width
            spacing: 14
            topPadding: 8
            bottomPadding: 6
            CatalogSearchField {
                id: field
                objectName: "audiobookSearchField"
                x: 16
                width: parent.width - 32
                hint: screen.tr("catalogSearchHint")
                clearTooltip: screen.tr("commonClose")
                onSubmitted: text => search.query = text
                onCleared: {
                    field.text = ""
                    search.query = ""
                }
            }
            CatalogLanguageRail {
                x: 16
                width: parent.width - 32
                codes: AudiobookCatalogHub.offeredLanguages
                selected: search.language
                allLabel: screen.tr("catalogAllLanguages")
                onChosen: code => search.language = code
            }
            Text {
                textFormat: Text.PlainText
                objectName: "audiobookSectionLabel"
                x: 16
                text: (search.query.length > 0 ? screen.tr("catalogResults") : screen.tr("catalogPopular")).toUpperCase()
                font: AppTheme.font(AppTheme.sansFamily, 12, 600, AppTheme.tracking(0.8, text))
                color: AppColors.textMuted
            }
            CatalogSpinner {
                visible: search.status === "loading"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            CatalogMessage {
                objectName: "audiobookFirstPageMessage"
                x: 16
                width: parent.width - 32
                visible: search.status === "failed" || (search.status === "ready" && search.items.length === 0)
                text: search.status === "failed" ? screen.tr("audiobookCatalogLoadFailed") : screen.tr("audiobookCatalogNoResults")
                retryable: search.status === "failed"
                onRetryRequested: search.retry()
            }
        }
        delegate: Item {
            id: entry
            required property var modelData
            required property int index
            width: list.width
            height: row.implicitHeight
            AudiobookCatalogRow {
                id: row
                width: parent.width
                item: entry.modelData
                onOpenRequested: sheetOpener.open(screen, entry.modelData)
            }
            Rectangle {
                visible: entry.index > 0
                x: 82
                width: parent.width - 82
                height: 0.5
                antialiasing: true
                color: AppColors.hairline
            }
        }
        footer: Column {
            width: list.width
            spacing: 12
            bottomPadding: 24 + screen.contentPadding
            CatalogSpinner {
                visible: search.loadingMore
                anchors.horizontalCenter: parent.horizontalCenter
            }
            CatalogMessage {
                objectName: "audiobookNextPageMessage"
                x: 16
                width: parent.width - 32
                visible: search.loadMoreFailed && !search.loadingMore
                text: screen.tr("audiobookCatalogLoadFailed")
                retryable: true
                onRetryRequested: search.loadMore()
            }
            Text {
                textFormat: Text.PlainText
                x: 16
                width: parent.width - 32
                topPadding: 12
                text: screen.tr("audiobookCatalogSourceNote")
                wrapMode: Text.Wrap
                font: AppTheme.font(AppTheme.sansFamily, 12)
                color: AppColors.textMuted
            }
            ToolButton {
                objectName: "audiobookCatalogMoreSitesFooter"
                x: 8
                onClicked: BookIntake.showFreeSources(1)
                contentItem: Row {
                    spacing: 8
                    AppIcon { name: "travel_explore"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.tr("audiobookCatalogMoreSites")
                        font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                        color: AppColors.accentInk
                    }
                }
            }
        }
    }
}
