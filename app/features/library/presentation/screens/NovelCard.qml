import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// One web novel on the shelf: a cover tile for the grid ("grid") or a row for the list (any other mode). The
// item is a plain record from the shelf controller; taps are reported, never acted on here.
Item {
    id: card
    property var item: ({})
    property string mode: "grid"
    property bool showRibbon: true
    // The cover, its progress bar in the accent colour, the title and the chapter line only: no ribbon, badges,
    // source chip or downloaded mark (the status shelf's cells).
    property bool plain: false
    property bool selecting: false
    property bool sourceTappable: false
    // Stands back while the shelf selects the other kind (books): faded, and deaf to input, so that one
    // selection never mixes novels and books.
    property bool standBack: false
    opacity: standBack ? 0.35 : 1
    enabled: !standBack
    Behavior on opacity { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
    // Downloaded chapters of this novel (0 while the counts load): a mark on the meta line.
    property int downloadedCount: 0
    readonly property bool selected: item.selected === true
    readonly property bool grid: mode === "grid"
    readonly property color barFill: item.completed && !plain ? "#7FB77E" : AppColors.accent

    signal tapped()
    signal longPressed()
    signal sourceTapped(string host)
    signal groupTapped()

    implicitHeight: grid ? width * 1.5 + ComponentRules.gridCaptionHeight(1, 9) : listRow.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: item.title || ""
    Accessible.checkable: selecting
    Accessible.checked: selected

    component Cover: Item {
        id: coverBox
        property real radius: 6
        property real ribbonWidth: 20
        property real ribbonInset: 8
        Rectangle {
            id: coverClip
            anchors.fill: parent
            radius: coverBox.radius
            color: AppColors.surfaceRaised
            clip: true
            // The novel page and the reader zoom out of this cover.
            CoverZoomSource {
                anchors.fill: parent
                tag: CoverZoom.novel(card.item.key || "")
                NovelCoverImage {
                    anchors.fill: parent
                    radius: coverClip.radius
                    coverUrl: card.item.coverUrl || ""
                    cdnCoverUrl: card.item.cdnCoverUrl || ""
                    localPath: card.item.coverPath || ""
                    // A generated cover names the novel as its source does, not as translated.
                    title: card.item.displayTitle || card.item.title || ""
                    author: card.item.author || ""
                }
            }
            CoverProgressStrip {
                anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                radius: coverClip.radius
                progress: card.item.progress || 0
                fillColor: card.barFill
            }
        }
        CoverRibbonSlot {
            inset: coverBox.ribbonInset
            ribbonWidth: coverBox.ribbonWidth
            itemKey: card.item.key || ""
            status: card.showRibbon && !card.plain ? (card.item.status || "") : ""
        }
    }

    component SourceBadge: Rectangle {
        objectName: "novelCardGroupBadge"
        property int count: 0
        signal tapped()
        radius: 4
        color: Qt.rgba(0.08, 0.07, 0.06, 0.8)
        width: badgeRow.implicitWidth + 8
        height: 16
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 3
            AppIcon { name: "layers"; size: 10; color: "#E8E0D4" }
            Text { textFormat: Text.PlainText; text: count; font.family: AppTheme.monoFamily; font.pixelSize: 9; font.bold: true; color: "#E8E0D4" }
        }
        // A press on the badge is its own: a handler here would leave the card's tap to open the novel too.
        MouseArea { anchors.fill: parent; onClicked: parent.tapped() }
    }

    component Tick: SelectionTick {
        property bool on: false
        selected: on
    }

    // ---- grid tile ----
    HoverLift {
        visible: card.grid
        anchors.fill: parent
        Item {
            width: card.width
            height: card.height
            Cover {
                id: gridCover
                objectName: "novelCardGridCover"
                width: parent.width
                height: parent.height - caption.height - 7
                Rectangle {
                    // "Full" for a completed novel, else the new-chapter count
                    objectName: "novelCardBadge"
                    visible: !card.plain && !card.selecting && (card.item.completed || card.item.newCount > 0)
                    anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 6
                    radius: card.item.completed ? 3 : 10
                    height: card.item.completed ? 16 : 20
                    width: card.item.completed ? fullText.implicitWidth + 8 : 20
                    color: card.item.completed ? Qt.rgba(0.08, 0.07, 0.06, 0.8) : AppColors.accent
                    Text {
                        textFormat: Text.PlainText
                        id: fullText
                        anchors.centerIn: parent
                        text: card.item.completed ? AppLocalizations.of.tr("libraryCardFull") : (card.item.newCount || 0)
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 9
                        font.weight: card.item.completed ? Font.DemiBold : Font.Bold
                        color: card.item.completed ? "#E8E0D4" : "#1A1714"
                    }
                }
                Row {
                    anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                    anchors.leftMargin: 6; anchors.rightMargin: 6; anchors.bottomMargin: 9
                    spacing: 4
                    visible: !card.plain && ((card.item.grouped && !card.selecting) || (card.item.sourceTag || "").length > 0)
                    SourceBadge {
                        id: gridBadge
                        visible: card.item.grouped && !card.selecting
                        count: card.item.groupCount || 0
                        onTapped: card.groupTapped()
                    }
                    Rectangle {
                        id: sourceChip
                        visible: (card.item.sourceTag || "").length > 0
                        // what the strip leaves beside the series badge
                        readonly property real room: gridCover.width - 12 - (gridBadge.visible ? gridBadge.width + 4 : 0)
                        readonly property real fit: Math.min(1, Math.max(0, room - 8) / Math.max(1, chipText.implicitWidth))
                        radius: 3
                        color: Qt.rgba(0.08, 0.07, 0.06, 0.8)
                        height: 16
                        width: Math.max(0, Math.min(chipText.implicitWidth * fit + 8, room))
                        clip: true
                        Text {
                            textFormat: Text.PlainText
                            id: chipText
                            objectName: "novelCardSourceTagText"
                            // one line, scaled down (never up) to the room there is, from its left edge
                            x: 4
                            anchors.verticalCenter: parent.verticalCenter
                            scale: sourceChip.fit
                            transformOrigin: Item.Left
                            text: (card.item.sourceTag || "").toUpperCase()
                            font.family: AppTheme.monoFamily; font.pixelSize: 9; font.weight: Font.DemiBold
                            font.letterSpacing: AppTheme.tracking(0.6, text)
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.2)
                            color: "#E8E0D4"
                        }
                        MouseArea {
                            objectName: "novelCardSourceTag"
                            anchors.fill: parent
                            enabled: card.sourceTappable && !card.selecting
                            onClicked: card.sourceTapped((card.item.sourceHost || "").toLowerCase())
                        }
                    }
                }
                Rectangle {
                    visible: card.selected
                    anchors.fill: parent
                    radius: 6
                    color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
                    border.width: 2
                    border.color: AppColors.accent
                }
                Tick {
                    visible: card.selecting
                    on: card.selected
                    anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 6
                }
            }
            Column {
                id: caption
                anchors.bottom: parent.bottom
                width: parent.width
                height: ComponentRules.gridCaptionHeight(1, 9) - 7
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    height: ComponentRules.gridTitleBlockHeight(1)
                    text: card.item.title || ""
                    font.family: AppTheme.serifFamily; font.pixelSize: 12; font.weight: Font.Medium
                    font.letterSpacing: AppTheme.tracking(-0.2, text)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.25)
                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                    color: AppColors.text
                }
                Row {
                    width: parent.width
                    spacing: 0
                    Text {
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, parent.width - (gridDownloaded.visible ? gridDownloaded.width : 0))
                        text: card.item.chapterText || ""
                        font.family: AppTheme.monoFamily; font.pixelSize: 9; font.letterSpacing: AppTheme.tracking(0.3, text)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.4)
                        elide: Text.ElideRight
                        color: AppColors.textMuted
                    }
                    DownloadedMark { id: gridDownloaded }
                }
            }
        }
    }

    // ---- list row ----
    Rectangle {
        id: listRow
        visible: !card.grid
        anchors.fill: parent
        implicitHeight: ComponentRules.listRowContentHeight(1) + 20
        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b,
                       card.selected ? 0.12 : press.pressed ? 0.05 : 0)
        Row {
            x: 20
            y: 10
            spacing: 0
            Tick {
                objectName: "novelCardListTick"
                visible: card.selecting
                on: card.selected
                width: 20; height: 20
                y: 27
            }
            Item { visible: card.selecting; width: 12; height: 1 }
            Cover {
                objectName: "novelCardListCover"
                width: 52; height: 78
                radius: 4
                ribbonWidth: 13
                ribbonInset: 5
            }
            Item { width: 14; height: 1 }
            // Title, author and progress spread over the row's height: the title at the top, the progress at the
            // bottom.
            Column {
                id: listText
                width: listRow.width - 20 - 52 - 14 - 20 - (card.selecting ? 34 : 0)
                height: ComponentRules.listRowContentHeight(1)
                spacing: Math.max(0, (height - listTitle.height - listAuthor.height - listMeta.height) / 2)
                Row {
                    id: listTitle
                    width: parent.width
                    spacing: 8
                    Text {
                        objectName: "novelCardListTitle"
                        textFormat: Text.PlainText
                        id: listTitleText
                        // as wide as its text, so that the new-chapters badge follows the title itself
                        width: Math.min(Math.ceil(listTitleWidth.advanceWidth) + 1, parent.width - (newBadge.visible ? 28 : 0))
                        text: card.item.title || ""
                        font.family: AppTheme.serifFamily; font.pixelSize: 15; font.weight: Font.Medium
                        font.letterSpacing: AppTheme.tracking(-0.2, text)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.25)
                        wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                        color: AppColors.text
                    }
                    TextMetrics { id: listTitleWidth; font: listTitleText.font; text: listTitleText.text }
                    Rectangle {
                        id: newBadge
                        objectName: "novelCardListNewBadge"
                        visible: (card.item.newCount || 0) > 0
                        width: 20; height: 20; radius: 10
                        color: AppColors.accent
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: card.item.newCount || 0
                            font.family: AppTheme.monoFamily; font.pixelSize: 9; font.bold: true
                            color: "#1A1714"
                        }
                    }
                }
                // The author, then how long ago the novel was read once reading went past the first chapter.
                Row {
                    id: listAuthor
                    objectName: "novelCardAuthorLine"
                    width: parent.width
                    spacing: 8
                    Text {
                        id: listAuthorName
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, parent.width - (listAge.visible ? listAge.width + 8 : 0))
                        text: card.item.author || ""
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        color: AppColors.textSecondary
                    }
                    Text {
                        id: listAge
                        objectName: "novelCardLastReadAge"
                        textFormat: Text.PlainText
                        visible: text.length > 0
                        anchors.baseline: listAuthorName.baseline
                        text: card.item.lastReadAge || ""
                        font.family: AppTheme.monoFamily; font.pixelSize: 9
                        color: AppColors.textSecondary
                    }
                }
                Row {
                    id: listMeta
                    spacing: 0
                    Row {
                        id: listProgress
                        objectName: "novelCardListProgress"
                        Text {
                            textFormat: Text.PlainText
                            text: card.item.chapterText || ""
                            font.family: AppTheme.monoFamily; font.pixelSize: 9; font.letterSpacing: AppTheme.tracking(0.3, text)
                            color: AppColors.textMuted
                        }
                        DownloadedMark {}
                    }
                    Item { visible: listSource.visible; width: 8; height: 1 }
                    Text {
                        id: listSource
                        objectName: "novelCardListSource"
                        textFormat: Text.PlainText
                        visible: (card.item.sourceTag || "").length > 0
                        width: Math.min(implicitWidth, Math.max(0, listText.width - listProgress.width - 8
                                                                      - (listBadge.visible ? listBadge.width + 6 : 0)))
                        text: "· " + (card.item.sourceTag || "")
                        font.family: AppTheme.monoFamily; font.pixelSize: 9; font.letterSpacing: AppTheme.tracking(0.3, text)
                        elide: Text.ElideRight
                        color: AppColors.textMuted
                    }
                    Item { visible: listBadge.visible; width: 6; height: 1 }
                    SourceBadge {
                        id: listBadge
                        objectName: "novelCardListBadge"
                        visible: card.item.grouped && !card.selecting
                        count: card.item.groupCount || 0
                        onTapped: card.groupTapped()
                    }
                }
            }
        }
    }

    TextMetrics { id: twoSpaces; font.family: AppTheme.monoFamily; font.pixelSize: 9; font.letterSpacing: AppTheme.tracking(0.3, text); text: "  " }

    // After the chapter progress: a download-done mark, read as the downloaded count, and the count in digits.
    component DownloadedMark: Row {
        visible: card.downloadedCount > 0 && !card.plain
        width: visible ? implicitWidth : 0
        leftPadding: twoSpaces.advanceWidth
        Accessible.role: Accessible.StaticText
        Accessible.name: AppLocalizations.of.tr("libraryCardDownloadedCount", card.downloadedCount)
        AppIcon { name: "download_done"; size: 11; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            text: "\u2009" + card.downloadedCount
            font.family: AppTheme.monoFamily; font.pixelSize: 9; font.letterSpacing: AppTheme.tracking(0.3, text)
            color: AppColors.textMuted
            Accessible.ignored: true
        }
    }

    TapHandler {
        id: press
        acceptedButtons: Qt.LeftButton
        onTapped: card.tapped()
        onLongPressed: card.longPressed()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: card.longPressed()
    }
}
