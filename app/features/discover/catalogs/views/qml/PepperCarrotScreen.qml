import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Desktop
import Velmora.BookIntake
import Velmora.Catalogs

// "/catalog/peppercarrot": the webcomic's episodes in one language as cards, newest first; a card adds its
// episode to the shelf as a comic (with progress and cancel) or opens it once it is there.
FloatingSubpageScaffold {
    id: screen
    objectName: "pepperCarrotScreen"
    property var args
    path: "/catalog/peppercarrot"
    title: AppLocalizations.of.tr("comicCatalogTitle")
    desktopMaxWidth: 760
    actions: [
        HeaderIconButton {
            objectName: "comicCatalogMoreSites"
            icon: "travel_explore"
            tooltip: AppLocalizations.of.tr("comicCatalogMoreSites")
            onTapped: BookIntake.showFreeSources(2)
        }
    ]
    function tr(key, a) {
        return a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }

    PepperCarrotScreenModel { id: comics; objectName: "pepperCarrotModel" }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: body
            width: scroll.width
            topPadding: 4
            CatalogSpinner {
                visible: comics.status === "loading"
                anchors.horizontalCenter: parent.horizontalCenter
            }
            CatalogMessage {
                objectName: "pepperCarrotLoadFailed"
                x: 20
                width: parent.width - 40
                visible: comics.status === "failed"
                text: screen.tr("comicCatalogPcLoadFailed")
                retryable: true
                outlinedRetry: true
                onRetryRequested: comics.retry()
            }
            // The languages on offer, the default first; the strip follows the mouse wheel sideways.
            ListView {
                id: rail
                objectName: "pepperCarrotLanguages"
                visible: comics.status === "ready"
                x: 20
                width: parent.width - 32
                height: 60
                topMargin: 12
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                model: comics.languages
                DesktopWheelScroll { flickable: rail }
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool isSelected: modelData.code === comics.language
                    objectName: "pepperCarrotLanguage_" + modelData.code
                    height: 36
                    width: label.implicitWidth + 28
                    radius: 18
                    color: isSelected ? AppColors.text : "transparent"
                    border.width: isSelected ? 0 : 0.5
                    border.color: AppColors.hairline
                    Behavior on color { ColorAnimation { duration: 200 } }
                    Text {
                        textFormat: Text.PlainText
                        id: label
                        anchors.centerIn: parent
                        text: chip.modelData.name
                        color: chip.isSelected ? AppColors.background : AppColors.text
                        font: AppTheme.font(AppTheme.sansFamily, 14, chip.isSelected ? 600 : 500)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: comics.language = chip.modelData.code
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: label.text
                    Accessible.selected: isSelected
                    Accessible.onPressAction: comics.language = chip.modelData.code
                }
            }
            // The episodes: as many columns as fit at most 260 wide each.
            Grid {
                id: grid
                objectName: "pepperCarrotEpisodes"
                visible: comics.status === "ready"
                x: 20
                topPadding: 18
                readonly property real available: body.width - 40
                columns: Math.max(1, Math.ceil((available + 14) / (260 + 14)))
                readonly property real cellWidth: (available - (columns - 1) * 14) / columns
                columnSpacing: 14
                rowSpacing: 18
                Repeater {
                    model: comics.episodes
                    delegate: PepperCarrotCard {
                        required property var modelData
                        width: grid.cellWidth
                        height: grid.cellWidth / 0.92
                        episode: modelData
                        inLibrary: comics.library[modelData.pageUrl] !== undefined
                        progress: comics.progress[modelData.pageUrl] !== undefined ? comics.progress[modelData.pageUrl] : -1
                        onActivated: comics.activate(modelData.pageUrl)
                    }
                }
            }
            Column {
                x: 20
                width: parent.width - 40
                topPadding: 28
                bottomPadding: 24 + screen.contentPadding
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: screen.tr("comicCatalogPcCredit")
                    wrapMode: Text.Wrap
                    font: AppTheme.font(AppTheme.sansFamily, 12)
                    color: AppColors.textMuted
                }
                ToolButton {
                    objectName: "comicCatalogMoreSitesFooter"
                    onClicked: BookIntake.showFreeSources(2)
                    contentItem: Row {
                        spacing: 8
                        AppIcon { name: "travel_explore"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: screen.tr("comicCatalogMoreSites")
                            font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                            color: AppColors.accentInk
                        }
                    }
                }
            }
        }
    }
}
