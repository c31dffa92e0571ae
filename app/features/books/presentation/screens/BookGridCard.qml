import QtQuick
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Library

// One book in a cover grid: the cover with its format badge, progress bar, selection outline and tick, then
// the title (two lines) and the author with the progress in percent. A tap and a long press (or a secondary
// click) are reported to the owner.
Item {
    id: card
    property var book: ({})
    property bool selectionMode: false
    // The reading-status ribbon over the cover (the shelf's "Ribbons on covers").
    property bool showRibbon: false
    readonly property bool ribbonShown: showRibbon && LibraryRules.hasStatus(book.status || "")
    signal tapped()
    signal longPressed()

    HoverLift { anchors.fill: parent }
    Rectangle {
        id: coverBox
        objectName: "bookGridCover"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: titleText.top; bottomMargin: 7 }
        radius: 6
        clip: true
        color: AppColors.surface
        // The detail page and the reader zoom out of this cover.
        CoverZoomSource {
            anchors.fill: parent
            tag: CoverZoom.book(card.book.key || "")
            NovelCoverImage {
                anchors.fill: parent
                radius: coverBox.radius
                coverUrl: card.book.coverUrl || ""
                localPath: card.book.coverPath || ""
                title: card.book.title || ""
                author: card.book.author || ""
                cacheWidth: 300
            }
        }
        CoverRibbonSlot {
            ribbonWidth: 20
            inset: 8
            itemKey: card.book.key || ""
            status: card.showRibbon ? (card.book.status || "") : ""
        }
        FormatBadge { x: card.ribbonShown ? 34 : 6; y: 6; text: card.book.badge || ""; headphones: !!card.book.headphones }
        // Its ends follow the cover's rounded bottom corners.
        CoverProgressStrip {
            objectName: "bookGridProgress"
            visible: (card.book.progress || 0) > 0
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            radius: coverBox.radius
            progress: card.book.progress || 0
            trackColor: Qt.rgba(1, 1, 1, 0.14)
            fillColor: AppColors.accent
        }
        Rectangle {
            anchors.fill: parent
            visible: !!card.book.selected
            radius: 6
            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
            border.width: 2
            border.color: AppColors.accent
        }
        SelectionTick {
            visible: card.selectionMode
            diameter: 22
            selected: !!card.book.selected
            anchors { top: parent.top; right: parent.right; margins: 6 }
        }
    }
    Text {
        textFormat: Text.PlainText
        id: titleText
        objectName: "bookGridTitle"
        anchors { left: parent.left; right: parent.right; bottom: authorRow.top; bottomMargin: 2 }
        height: ComponentRules.gridTitleBlockHeight(1)
        text: card.book.title || ""
        font.family: AppTheme.serifFamily
        font.pixelSize: 12
        color: AppColors.text
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        verticalAlignment: Text.AlignTop
    }
    Row {
        id: authorRow
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        spacing: 6
        Text {
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, authorRow.width - (pct.visible ? pct.width + 6 : 0))
            text: card.book.author ? card.book.author : "—"
            font.pixelSize: 10
            color: AppColors.textMuted
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            id: pct
            visible: (card.book.progress || 0) > 0
            text: card.book.progressLabel || ""
            font.pixelSize: 10
            color: AppColors.accentInk
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        // A secondary click is a long press: the screen decides (toggle while selecting, else the menu).
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                card.longPressed()
            else
                card.tapped()
        }
        onPressAndHold: card.longPressed()
    }
}
