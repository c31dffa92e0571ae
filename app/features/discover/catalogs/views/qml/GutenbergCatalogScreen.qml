import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Catalogs

// "/catalog": free public-domain books by title or author, narrowed to a language, most popular first until the
// user searches; rows add books to the shelf and open each book's sheet. Further pages load 600 px ahead.
FloatingSubpageScaffold {
    id: screen
    objectName: "gutenbergCatalogScreen"
    property var args
    path: "/catalog"
    title: AppLocalizations.of.tr("catalogTitle")
    desktopMaxWidth: 760

    function tr(key, a) {
        return a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }

    GutenbergSearchModel {
        id: search
        objectName: "gutenbergSearch"
        language: GutenbergCatalogHub.defaultLanguage()
    }
    CatalogBookSheetOpener { id: sheetOpener }

    ListView {
        id: list
        objectName: "catalogList"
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
                objectName: "catalogSearchField"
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
                codes: GutenbergCatalogHub.offeredLanguages
                selected: search.language
                allLabel: screen.tr("catalogAllLanguages")
                onChosen: code => search.language = code
            }
            Text {
                textFormat: Text.PlainText
                objectName: "catalogSectionLabel"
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
                objectName: "catalogFirstPageMessage"
                x: 16
                width: parent.width - 32
                visible: search.status === "failed" || (search.status === "ready" && search.items.length === 0)
                text: search.status === "failed" ? screen.tr("catalogLoadFailed") : screen.tr("catalogNoResults")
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
            CatalogBookRow {
                id: row
                width: parent.width
                book: entry.modelData
                inLibrary: {
                    const library = GutenbergCatalogHub.library
                    return library[entry.modelData.pageUrl] !== undefined
                }
                progress: {
                    const running = GutenbergCatalogHub.progress
                    const value = running[String(entry.modelData.id)]
                    return value === undefined ? -1 : value
                }
                onOpenRequested: sheetOpener.open(screen, { bookId: entry.modelData.id, title: entry.modelData.title,
                                                            author: entry.modelData.author })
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
                objectName: "catalogNextPageMessage"
                x: 16
                width: parent.width - 32
                visible: search.loadMoreFailed && !search.loadingMore
                text: screen.tr("catalogLoadFailed")
                retryable: true
                onRetryRequested: search.loadMore()
            }
            Text {
                textFormat: Text.PlainText
                x: 16
                width: parent.width - 32
                topPadding: 12
                text: screen.tr("catalogSourceNote")
                wrapMode: Text.Wrap
                font: AppTheme.font(AppTheme.sansFamily, 12)
                color: AppColors.textMuted
            }
        }
    }
}
