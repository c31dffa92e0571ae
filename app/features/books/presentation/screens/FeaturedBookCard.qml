import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Library

// The picking-up card of the book read last: its cover (the book page and the reader zoom out of it), the
// section line, title, author, progress and the read-on button. The Books tab shows it above its shelf and the
// library's mixed shelf in its featured place; both decide what a tap, the button and a long press do.
Rectangle {
    id: featuredCard
    objectName: "booksFeaturedCard"
    // The book's card map (key, title, author, sectionLine, progress, progressLabel, audio, status, cover).
    property var book: ({})
    property bool selecting: false
    readonly property bool selected: !!book.selected
    property bool showRibbon: LibraryShelfSwitches.showRibbons
    signal tapped()
    signal resumed()
    signal longPressed()
    implicitHeight: featuredBody.implicitHeight + 28
    radius: 12
    color: AppColors.surface
    border.width: selected ? 1.5 : 0.5
    border.color: selected ? AppColors.accent : AppColors.hairline
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                featuredCard.longPressed()
            else
                featuredCard.tapped()
        }
        onPressAndHold: featuredCard.longPressed()
    }
    Column {
        id: featuredBody
        x: 14; y: 14
        width: featuredCard.width - 28
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(pickingUp.implicitHeight, featuredCard.selecting ? 22 : 0)
            Text {
                id: pickingUp
                objectName: "booksFeaturedLabel"
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("libraryPickingUp")
                font.family: AppTheme.monoFamily; font.pixelSize: 10; font.letterSpacing: AppTheme.tracking(1, text)
                color: AppColors.textMuted
            }
            SelectionTick {
                objectName: "booksFeaturedTick"
                visible: featuredCard.selecting
                anchors.right: parent.right
                diameter: 22
                selected: featuredCard.selected
            }
        }
        Row {
            spacing: 14
            Item {
                width: 84; height: 126
                Rectangle {
                    id: coverFrame
                    objectName: "booksFeaturedCover"
                    anchors.fill: parent
                    radius: 6
                    clip: true
                    color: AppColors.surfaceRaised
                    // The book page and the reader zoom out of this cover.
                    CoverZoomSource {
                        anchors.fill: parent
                        tag: CoverZoom.book(featuredCard.book.key || "")
                        NovelCoverImage {
                    anchors.fill: parent
                    radius: coverFrame.radius
                    coverUrl: featuredCard.book.coverUrl || ""
                    localPath: featuredCard.book.coverPath || ""
                    title: featuredCard.book.title || ""
                    author: featuredCard.book.author || ""
                    cacheWidth: 300
                }
                    }
                }
                CoverRibbonSlot {
                    inset: 7
                    ribbonWidth: 16
                    itemKey: featuredCard.book.key || ""
                    status: featuredCard.showRibbon ? (featuredCard.book.status || "") : ""
                }
            }
            // The details are never squeezed below the cover's own height.
            Column {
                width: featuredBody.width - 84 - 14
                height: Math.max(126, implicitHeight)
                spacing: 4
                Text {
                    objectName: "booksFeaturedSectionLine"
                    textFormat: Text.PlainText
                    text: featuredCard.book.sectionLine || ""
                    font.family: AppTheme.monoFamily; font.pixelSize: 11
                    color: AppColors.accentText
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: featuredCard.book.title || ""
                    font.family: AppTheme.serifFamily; font.pixelSize: 18
                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: featuredCard.book.author || AppLocalizations.of.tr("booksUnknownAuthor")
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: AppColors.textSecondary
                }
                Item { width: 1; height: 8 }
                Row {
                    spacing: 8
                    Rectangle {
                        width: featuredBody.width - 84 - 14 - 48
                        height: 2; radius: 1
                        anchors.verticalCenter: parent.verticalCenter
                        color: AppColors.hairline
                        Rectangle {
                            width: parent.width * Math.max(0, Math.min(1, featuredCard.book.progress || 0))
                            height: 2; radius: 1
                            color: AppColors.accent
                        }
                    }
                    Text {
                        objectName: "booksFeaturedPercent"
                        textFormat: Text.PlainText
                        text: featuredCard.book.progressLabel || ""
                        font.family: AppTheme.monoFamily; font.pixelSize: 10
                        color: AppColors.textMuted
                    }
                }
                Item { width: 1; height: 4 }
                AbstractButton {
                    id: featuredResume
                    objectName: "booksFeaturedResume"
                    readonly property string label: AppLocalizations.of.tr(
                        featuredCard.book.audio ? "audiobookListenContinue" : "libraryResumeReading")
                    height: 32
                    width: resumeRow.implicitWidth + 24
                    onClicked: featuredCard.resumed()
                    Accessible.name: label
                    background: Rectangle { radius: 8; color: AppColors.accent }
                    contentItem: Item {
                        Row {
                            id: resumeRow
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon { name: "play_arrow"; size: 14; color: AppColors.onAccent; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                text: featuredResume.label
                                font.pixelSize: 13; font.weight: Font.Medium
                                color: AppColors.onAccent
                            }
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }
}
