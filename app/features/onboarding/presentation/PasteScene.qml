import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import QtQuick.Shapes
import Velmora.Theme
import Velmora.Onboarding
import Velmora.L10n
import Velmora.Components

// Pasting a link: the paste chip flies into the field, the address is resolved and the book lands in the
// library. Demo data only.
Item {
    id: root
    property real t: 0
    readonly property var f: StageScenes.paste(t)
    readonly property string address: "https://lanternpages.example/books/ozma-of-oz"

    DemoField { // the address field
        x: 16
        y: 16
        width: root.width - 32
        icon: "link"
        Item {
            width: parent.width - 14 - 8
            height: parent.height
            Text {
                textFormat: Text.PlainText
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("addNovelUrlHint")
                color: AppColors.textMuted
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                elide: Text.ElideRight
                opacity: root.f.hintOpacity
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: root.f.addressY
                text: root.address
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                elide: Text.ElideRight
                opacity: root.f.addressOpacity
            }
        }
        Shape { // the spinner: a fixed 30 % segment turning once every 0.7 s
            x: parent.width - 14
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            opacity: root.f.spinnerOpacity
            rotation: root.f.spinnerAngle
            ShapePath {
                strokeColor: AppColors.accentDim
                strokeWidth: 2
                fillColor: "transparent"
                PathAngleArc { centerX: 7; centerY: 7; radiusX: 6; radiusY: 6; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: AppColors.accent
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc { centerX: 7; centerY: 7; radiusX: 6; radiusY: 6; startAngle: -90; sweepAngle: 108 }
            }
        }
    }
    Rectangle { // the resolve line along the field's bottom edge
        x: 16 + 6
        y: 16 + 42 - 2
        width: (root.width - 32 - 12) * root.f.lineFraction
        height: 2
        color: AppColors.accent
        opacity: root.f.lineOpacity
    }

    Item { // the paste chip
        x: 16
        y: 70 + root.f.chipY
        width: chip.width
        height: chip.height
        opacity: root.f.chipOpacity
        transform: Scale { origin.x: 0; origin.y: chip.height / 2; xScale: root.f.chipScale; yScale: root.f.chipScale }
        Effects.RectangularGlow { // shadow #40000000, 8 down, blurred 18
            objectName: "pasteChipShadow"
            y: 8
            width: chip.width
            height: chip.height
            glowRadius: 18
            spread: 0
            cornerRadius: 12 + glowRadius
            color: "#40000000"
        }
        Rectangle {
            id: chip
            width: chipRow.implicitWidth + 22
            height: chipRow.implicitHeight + 16
            radius: 12
            color: AppColors.surfaceRaised
            border.width: 0.8
            border.color: AppColors.border
            Row {
                id: chipRow
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Item {
                    width: 15
                    height: 15
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle { // the tap ripple
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        radius: 11
                        color: AppColors.text
                        opacity: 0.4 * root.f.rippleOpacity
                        scale: root.f.rippleScale
                    }
                    AppIcon { name: "content_paste"; size: 15; color: AppColors.accent }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr("discoverPaste")
                    color: AppColors.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "lanternpages.example/books/ozma…"
                    color: AppColors.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pointSize: AppTheme.font(AppTheme.sansFamily, 11.5).pointSize // 11.5 logical pixels
                }
            }
        }
    }

    Item { // the resolved book
        x: 16
        y: 76
        width: root.width - 32
        height: card.height
        opacity: root.f.cardOpacity
        scale: root.f.cardScale
        Effects.RectangularGlow { // shadow #55000000, 14 down, blurred 30
            objectName: "pasteCardShadow"
            y: 14
            width: parent.width
            height: card.height
            glowRadius: 30
            spread: 0
            cornerRadius: 16 + glowRadius
            color: "#55000000"
        }
        Rectangle {
            id: card
            width: parent.width
            height: 128 + 28
            radius: 16
            color: AppColors.surfaceRaised
            border.width: 0.8
            border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.25)
            StageCover {
                id: cover
                x: 14
                y: 14
                width: 86
                height: 128
                radius: 5
                coverId: "19"
            }
            Column {
                x: cover.x + cover.width + 14
                y: 14
                width: card.width - x - 14
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "Ozma of Oz"
                    color: AppColors.text
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 19
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.15)
                    elide: Text.ElideRight
                }
                Item { width: 1; height: 5 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "L. Frank Baum · 21 ch"
                    color: AppColors.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pointSize: AppTheme.font(AppTheme.sansFamily, 11.5).pointSize // 11.5 logical pixels
                    elide: Text.ElideRight
                }
                Item { width: 1; height: 2 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "lanternpages.example"
                    color: AppColors.textMuted
                    font.family: AppTheme.sansFamily
                    font.pointSize: AppTheme.font(AppTheme.sansFamily, 10.5).pointSize // 10.5 logical pixels
                    elide: Text.ElideRight
                }
            }
            StageDoneChip {
                x: cover.x + cover.width + 14
                y: 14 + 128 - height
                maximumWidth: card.width - x - 14
                label: AppLocalizations.of.tr("catalogInLibrary")
                opacity: root.f.doneOpacity
                scale: root.f.doneScale
            }
        }
    }
}
