import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The card at the top of the shelf that picks up where the reader left off.
Rectangle {
    id: card
    property var item: ({})
    property bool showRibbon: true
    property bool selecting: false
    // Stands back while the shelf selects the other kind (books): faded, and deaf to input, so that one
    // selection never mixes novels and books.
    property bool standBack: false
    opacity: standBack ? 0.35 : 1
    enabled: !standBack
    Behavior on opacity { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
    readonly property bool selected: item.selected === true
    readonly property int percent: item && item.percent ? item.percent : 0
    signal tapped()
    signal resumed()
    signal longPressed()
    signal groupTapped()

    radius: 18
    color: AppColors.surface
    border.width: selected ? 1.5 : 0.5
    border.color: selected ? AppColors.accent : AppColors.hairline
    implicitHeight: body.implicitHeight + 28

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: card.tapped()
        onLongPressed: card.longPressed()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: card.longPressed()
    }

    Column {
        id: body
        x: 14; y: 14
        width: card.width - 28
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(pickingUp.implicitHeight, card.selecting ? 22 : 0)
            Text {
                textFormat: Text.PlainText
                id: pickingUp
                text: AppLocalizations.of.tr("libraryPickingUp")
                font.family: AppTheme.monoFamily; font.pixelSize: 10; font.letterSpacing: AppTheme.tracking(1, text)
                color: AppColors.textMuted
            }
            SelectionTick {
                visible: card.selecting
                anchors.right: parent.right
                diameter: 22
                selected: card.selected
            }
        }
        Row {
            spacing: 14
            Item {
                width: 84; height: 126
                Rectangle {
                    id: coverFrame
                    objectName: "featuredCardCover"
                    anchors.fill: parent
                    radius: 6
                    clip: true
                    color: AppColors.surfaceRaised
                    // The novel page and the reader zoom out of this cover.
                    CoverZoomSource {
                        anchors.fill: parent
                        tag: CoverZoom.novel(card.item.key || "")
                        NovelCoverImage {
                            anchors.fill: parent
                            radius: coverFrame.radius
                            coverUrl: card.item.coverUrl || ""
                            cdnCoverUrl: card.item.cdnCoverUrl || ""
                            localPath: card.item.coverPath || ""
                            title: card.item.title || ""
                            author: card.item.author || ""
                        }
                    }
                }
                CoverRibbonSlot {
                    inset: 7
                    ribbonWidth: 16
                    itemKey: card.item.key || ""
                    status: card.showRibbon ? (card.item.status || "") : ""
                }
            }
            // The details are never squeezed below the cover's own height.
            Column {
                width: body.width - 84 - 14
                height: Math.max(126, implicitHeight)
                spacing: 0
                Row {
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        text: card.item.featuredChapterText || ""
                        font.family: AppTheme.monoFamily; font.pixelSize: 11
                        color: AppColors.accentText
                    }
                    Rectangle {
                        objectName: "featuredGroupBadge"
                        visible: card.item.grouped === true && !card.selecting
                        radius: height / 2
                        height: 18
                        width: groupRow.implicitWidth + 12
                        color: AppColors.accentDim
                        border.width: 0.5
                        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.3)
                        Row {
                            id: groupRow
                            anchors.centerIn: parent
                            spacing: 3
                            AppIcon { name: "layers"; size: 11; color: AppColors.accent }
                            Text {
                                textFormat: Text.PlainText
                                text: card.item.groupCount || 0
                                font.family: AppTheme.monoFamily; font.pixelSize: 10; font.bold: true
                                color: AppColors.accentInk
                            }
                        }
                        // Taken here, so that the card's own tap does not open the novel as well.
                        MouseArea { anchors.fill: parent; onClicked: card.groupTapped() }
                    }
                }
                Item { width: 1; height: 4 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.item.title || ""
                    font.family: AppTheme.serifFamily; font.pixelSize: 18
                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                    color: AppColors.text
                }
                Item { width: 1; height: 2 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.item.author || ""
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: AppColors.textSecondary
                }
                Item { width: 1; height: 12 }
                Row {
                    spacing: 8
                    Rectangle {
                        width: body.width - 84 - 14 - 48
                        height: 2; radius: 1
                        anchors.verticalCenter: parent.verticalCenter
                        color: AppColors.hairline
                        Rectangle {
                            width: parent.width * Math.min(1, card.percent / 100)
                            height: 2; radius: 1
                            color: AppColors.accent
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: card.percent + "%"
                        font.family: AppTheme.monoFamily; font.pixelSize: 10
                        color: AppColors.textMuted
                    }
                }
                Item { width: 1; height: 8 }
                AbstractButton {
                    id: resume
                    height: 32
                    width: resumeRow.implicitWidth + 24
                    onClicked: card.resumed()
                    Accessible.name: AppLocalizations.of.tr("libraryResumeReading")
                    background: Rectangle { radius: 8; color: AppColors.accent }
                    contentItem: Item {
                        Row {
                            id: resumeRow
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon { name: "play_arrow"; size: 14; color: "#1A1714"; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                text: AppLocalizations.of.tr("libraryResumeReading")
                                font.pixelSize: 13; font.weight: Font.Medium
                                color: "#1A1714"
                            }
                        }
                    }
                }
            }
        }
    }
}
