import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The arrange popup: the shelf's covers in custom order; hold and drag a cover to move it, or tap two covers
// to swap them. Every change is written at once; Done closes.
Popup {
    id: popup
    property ShelfArrangeModel model: null
    // Where it grows from (the arrange chip's rectangle in window coordinates; none: the window's centre) and the
    // width of the shelf that holds the chip (0: none given), whose automatic column count it takes.
    property var origin: null
    property real shelfWidth: 0
    readonly property real windowWidth: parent ? parent.width : 600
    readonly property real windowHeight: parent ? parent.height : 800
    readonly property int chosenColumns: windowWidth > windowHeight ? ShelfColumns.landscapeColumns : ShelfColumns.portraitColumns
    readonly property int columns: chosenColumns > 0
                                   ? chosenColumns
                                   : ComponentRules.adaptiveGridColumns(shelfWidth > 0 ? shelfWidth : windowWidth - 40)
    readonly property bool still: AppColors.eink || UiSwitches.animationsDisabled || UiSwitches.liteTier
    // 0 → 1 while it opens: the scale grows about the origin's centre, so the card seems to come out of the chip.
    property real grow: 1
    readonly property real startScale: origin ? 0.2 : 0.9
    readonly property real shownScale: still ? 1 : startScale + (1 - startScale) * grow
    readonly property point originCentre: origin ? Qt.point(origin.x + origin.width / 2, origin.y + origin.height / 2)
                                                 : Qt.point(windowWidth / 2, windowHeight / 2)
    modal: true
    closePolicy: Popup.CloseOnEscape
    width: Math.max(288, Math.min(columns * 84 + (columns - 1) * 10 + 28, Math.max(288, windowWidth - 48)))
    height: windowHeight - 32
    x: (windowWidth - width) / 2 + (originCentre.x - windowWidth / 2) * (1 - shownScale)
    y: 16 + (originCentre.y - windowHeight / 2) * (1 - shownScale)
    scale: shownScale
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: popup.still ? 0 : 280; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        NumberAnimation { property: "grow"; from: 0; to: 1; duration: popup.still ? 0 : 280; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0, 1, 1, 1] }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: popup.still ? 0 : 280 }
        NumberAnimation { property: "grow"; to: 0; duration: popup.still ? 0 : 280; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.55, 0.055, 0.675, 0.19, 1, 1] }
    }
    onClosed: grow = 1
    padding: 0
    dim: true
    // A tap on the backdrop leaves the popup open; a screen reader names it by the way out, Done.
    Overlay.modal: Rectangle {
        objectName: "arrangeBackdrop"
        color: Qt.rgba(0, 0, 0, 0.72)
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("commonDone")
    }
    background: Item {
        // Raised well above the shelf (elevation 12), flat in e-ink where a shadow only smears.
        RectangularGlow {
            objectName: "arrangeShadow"
            visible: !AppColors.eink
            y: 12
            width: parent.width
            height: parent.height
            glowRadius: 18
            cornerRadius: 24 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.42)
        }
        Rectangle {
            anchors.fill: parent
            radius: 24
            color: AppColors.surface
            border.width: AppColors.eink ? 1 : 0.5
            border.color: AppColors.hairline
        }
    }

    contentItem: Item {
        Column {
            id: head
            x: 14; y: 14
            width: parent.width - 28
            spacing: 8
            Item {
                width: parent.width
                height: 36
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - doneButton.width - 8
                    text: AppLocalizations.of.tr("libraryArrangeTitle")
                    font.family: AppTheme.serifFamily; font.pixelSize: 20
                    elide: Text.ElideRight
                    color: AppColors.text
                }
                AbstractButton {
                    id: doneButton
                    objectName: "arrangeDone"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: doneText.implicitWidth + 28; height: 34
                    onClicked: popup.close()
                    background: Rectangle { radius: 10; color: AppColors.accent }
                    contentItem: Text { textFormat: Text.PlainText; id: doneText; text: AppLocalizations.of.tr("commonDone"); color: "#1A1714"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("libraryArrangeHint")
                font.pixelSize: 12
                color: AppColors.textMuted
            }
        }
        StyledBusyIndicator {
            anchors.centerIn: parent
            visible: popup.model !== null && !popup.model.loaded
            running: visible
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: popup.model !== null && popup.model.loaded && popup.model.tiles.length < 2
            text: AppLocalizations.of.tr("libraryArrangeEmpty")
            color: AppColors.textSecondary
        }
        ArrangeCoverGrid {
            id: grid
            objectName: "arrangeGrid"
            visible: popup.model !== null && popup.model.loaded && popup.model.tiles.length >= 2
            anchors.top: head.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            columns: popup.columns
            animate: !popup.still
            tiles: popup.model ? popup.model.tiles : []
            selectedKey: popup.model ? popup.model.selectedKey : ""
            // The drop and the tap name their tiles by key: the model resolves them against its order then.
            onMoved: (from, to) => popup.model.moveKey(tiles[from].key, tiles[to].key)
            onTapped: index => { if (index >= 0) popup.model.tap(tiles[index].key) }
        }
    }
}
