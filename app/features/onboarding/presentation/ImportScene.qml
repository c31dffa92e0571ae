import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import QtQuick.Shapes
import Velmora.Theme
import Velmora.Onboarding
import Velmora.L10n

// Importing a file: the EPUB tile lifts, drops into the dashed zone and becomes a book; the other formats dim.
// Nothing is clipped here, only by the stage. Demo data only.
Item {
    id: root
    property real t: 0
    readonly property var f: StageScenes.importFile(t, width)
    readonly property var tileLooks: [
        { label: "EPUB", fill: "#FF3A2B22", ink: "#FFE8B98A" },
        { label: "PDF", fill: "#FF22262E", ink: "#FF9DB7D9" },
        { label: "TXT", fill: "#FF23282A", ink: "#FFA9C4BC" },
        { label: "MOBI", fill: "#FF2C2433", ink: "#FFC3B2D9" },
        { label: "DOCX", fill: "#FF1F2735", ink: "#FF9FB4E0" }
    ]

    Shape { // the drop zone: dashes 5 long every 9, tight corners left and round ones right
        x: root.f.zoneX
        y: 58
        width: 128
        height: 180
        opacity: root.f.zoneOpacity
        ShapePath {
            strokeColor: AppColors.border
            strokeWidth: 1.4
            strokeStyle: ShapePath.DashLine
            dashPattern: [5 / 1.4, 4 / 1.4]
            fillColor: "transparent"
            startX: 6; startY: 0
            PathLine { x: 128 - 12; y: 0 }
            PathArc { x: 128; y: 12; radiusX: 12; radiusY: 12 }
            PathLine { x: 128; y: 180 - 12 }
            PathArc { x: 128 - 12; y: 180; radiusX: 12; radiusY: 12 }
            PathLine { x: 6; y: 180 }
            PathArc { x: 0; y: 180 - 6; radiusX: 6; radiusY: 6 }
            PathLine { x: 0; y: 6 }
            PathArc { x: 6; y: 0; radiusX: 6; radiusY: 6 }
        }
    }
    Column { // the caption and the import's progress
        x: root.width / 2 - 50
        y: 186
        width: 100
        spacing: 6
        opacity: root.f.captionOpacity
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("discoverImportingEpubTitle")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pointSize: AppTheme.font(AppTheme.sansFamily, 10.5).pointSize // 10.5 logical pixels
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Rectangle {
            width: parent.width
            height: 3
            radius: 2
            color: AppColors.surfaceRaised
            Rectangle {
                width: parent.width * root.f.progress
                height: parent.height
                radius: 2
                color: AppColors.accent
            }
        }
    }
    Item { // the imported book
        x: root.width / 2 - 64
        y: 58
        width: 128
        height: 180
        opacity: root.f.coverOpacity
        scale: root.f.coverScale
        Effects.RectangularGlow { // shadow #66000000, 16 down, blurred 30
            objectName: "importCoverShadow"
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 30
            spread: 0
            cornerRadius: 6 + glowRadius
            color: "#66000000"
        }
        StageCover { anchors.fill: parent; radius: 6; coverId: "22" }
    }
    StageDoneChip {
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.height - 8 - height + root.f.doneY
        maximumWidth: root.width - 32
        label: "reynard-the-fox.epub"
        opacity: root.f.doneOpacity
    }
    Repeater { // the five formats
        model: 5
        delegate: Rectangle {
            required property int index
            readonly property var tile: root.f.tiles[index]
            x: tile.x
            y: tile.y
            width: 54
            height: 30
            radius: 8
            color: root.tileLooks[index].fill
            opacity: tile.opacity
            scale: tile.scale
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.tileLooks[index].label
                color: root.tileLooks[index].ink
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: AppTheme.tracking(0.5, text)
            }
        }
    }
}
