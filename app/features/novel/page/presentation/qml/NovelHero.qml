import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library
import Velmora.Desktop
import Velmora.Novel.Meta
import Velmora.Novel.Page

// The top of the novel page: the cover blurred behind, then the cover, the tag and status chips, the title
// (the translated one when there is one), the author and the reading-status button.
Item {
    id: hero
    objectName: "novelHero"
    property NovelDetailState pageState
    property string translatedTitle: ""
    property real topInset: 0
    readonly property bool translated: translatedTitle !== ""
    readonly property string backdropPrimary: pageState.cdnCoverUrl !== "" ? pageState.cdnCoverUrl : pageState.coverUrl
    readonly property bool hasBackdrop: pageState.coverUrl !== "" || pageState.cdnCoverUrl !== ""
    signal statusPickRequested(rect anchor)
    signal message(string text, int durationMs)

    height: Math.max(300 + topInset, foreground.height + topInset + 76 + 24)
    clip: true

    Rectangle { anchors.fill: parent; color: AppColors.surface }

    Item {
        id: backdrop
        anchors.fill: parent
        visible: hero.hasBackdrop && backImage.status === Image.Ready
        Image {
            id: backImage
            anchors.fill: parent
            visible: false
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 120
            source: hero.hasBackdrop ? ComponentRules.imageSource(hero.backdropPrimary) : ""
            onStatusChanged: {
                // The CDN copy failed: the source cover instead.
                const fallback = ComponentRules.imageSource(hero.pageState.coverUrl)
                if (status === Image.Error && source.toString() !== fallback && fallback !== "")
                    source = fallback
            }
        }
        GaussianBlur {
            anchors.fill: parent
            source: backImage
            radius: 8
            samples: 17
            deviation: 4
            opacity: 0.45
            scale: 1.25
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0) }
            GradientStop { position: 0.7; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.6) }
            GradientStop { position: 1.0; color: AppColors.background }
        }
    }

    Row {
        id: foreground
        width: Math.min(760, hero.width - 40)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 18

        NovelCover {
            id: cover
            objectName: "heroCover"
            // The reading-status ribbon on the cover's top edge, when the library shows ribbons.
            CoverRibbonSlot {
                itemKey: hero.pageState.novelKey
                status: hero.pageState.showRibbons ? hero.pageState.readingStatus : ""
            }
            novelKey: hero.pageState.novelKey
            coverUrl: hero.pageState.coverUrl
            cdnCoverUrl: hero.pageState.cdnCoverUrl
            customCoverFile: hero.pageState.customCoverFile
            sourceUrl: hero.pageState.sourceUrl
            title: hero.pageState.displayTitle
            author: hero.pageState.displayAuthor
            isByoHtml: hero.pageState.isByoHtml
        }

        Column {
            id: details
            width: foreground.width - cover.width - foreground.spacing
            anchors.bottom: parent.bottom
            spacing: 6

            Flow {
                id: chips
                objectName: "heroChips"
                width: parent.width
                spacing: 6
                Repeater {
                    objectName: "heroTags"
                    model: hero.pageState.tags
                    delegate: Rectangle {
                        required property string modelData
                        height: 22
                        width: tagText.implicitWidth + 16
                        radius: 11
                        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.07)
                        border.width: 0.5
                        border.color: AppColors.border
                        Text {
                            textFormat: Text.PlainText
                            id: tagText
                            anchors.centerIn: parent
                            text: modelData.toUpperCase()
                            font: AppTheme.font(AppTheme.monoFamily, 9, 500, AppTheme.tracking(0.6, text))
                            color: AppColors.textSecondary
                        }
                    }
                }
                Rectangle {
                    objectName: "statusChip"
                    readonly property color tone: hero.pageState.statusTone === "complete" ? "#5E9C6B"
                                                  : hero.pageState.statusTone === "hiatus" ? AppColors.textMuted
                                                  : AppColors.accent
                    height: 22
                    width: statusText.implicitWidth + 16
                    radius: 11
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
                    border.width: 0.5
                    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.5)
                    Text {
                        textFormat: Text.PlainText
                        id: statusText
                        objectName: "statusChipText"
                        anchors.centerIn: parent
                        text: hero.pageState.statusWord.toUpperCase()
                        font: AppTheme.font(AppTheme.monoFamily, 9, 600, AppTheme.tracking(0.6, text))
                        color: parent.tone
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                id: titleText
                objectName: "heroTitle"
                width: parent.width
                text: hero.translated ? hero.translatedTitle : hero.pageState.displayTitle
                font: AppTheme.font(AppTheme.serifFamily, 26)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.1)
                color: AppColors.text
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: hero.translated ? 2 : 3
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                TapHandler {
                    onLongPressed: {
                        if (hero.pageState.copyTitle())
                            hero.message(AppLocalizations.of.tr("commonCopiedTitle"), 1000)
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "heroOriginalTitle"
                visible: hero.translated
                width: parent.width
                text: hero.pageState.displayTitle
                font.family: AppTheme.serifFamily
                font.pixelSize: 14
                font.italic: true
                color: AppColors.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.name: AppLocalizations.of.tr("libraryOriginalTitle") + ": " + hero.pageState.displayTitle
            }
            Text {
                textFormat: Text.PlainText
                objectName: "heroAuthor"
                width: parent.width
                text: hero.pageState.displayAuthor
                font: AppTheme.font(AppTheme.sansFamily, 14)
                color: AppColors.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item { width: 1; height: 4 }
            ReadingStatusButton {
                id: statusButton
                objectName: "heroStatusButton"
                status: hero.pageState.readingStatus
                onClicked: hero.statusPickRequested(DesktopMenuAnchors.anchorOf(statusButton))
            }
        }
    }
}
