import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Velmora.Theme
import Velmora.Onboarding
import Velmora.L10n
import Velmora.Components

// Adding a site as a custom source: the host is typed and saved, the new source's chip pops in and glows, and
// the site's page offers its book. Demo data only.
Item {
    id: root
    property real t: 0
    readonly property var f: StageScenes.customSource(t)
    readonly property string host: "lanternpages.example"

    Item { // the sources, the new one last
        x: 16
        y: 16
        width: root.width - 32
        height: 28
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            SourceChip { label: AppLocalizations.of.tr("libraryCategoryAll") }
            SourceChip { label: "Royal Road" }
            SourceChip {
                objectName: "newSourceChip"
                label: root.host
                lit: 1
                glowSpread: root.f.glowSpread
                glowOpacity: root.f.glowOpacity
                opacity: root.f.newChipOpacity
                scale: root.f.newChipScale
            }
        }
    }

    Rectangle { // the form
        x: 16
        y: 16 + 40 + root.f.formY
        width: root.width - 32
        height: form.implicitHeight + 32
        radius: 16
        color: AppColors.surfaceRaised
        border.width: 0.8
        border.color: AppColors.border
        opacity: root.f.formOpacity
        scale: root.f.formScale
        Column {
            id: form
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 0
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("discoverAddSourceButton")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pointSize: AppTheme.font(AppTheme.sansFamily, 13.5).pointSize // 13.5 logical pixels
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 12 }
            DemoField {
                width: parent.width
                icon: "public"
                TypedText {
                    width: parent.width
                    height: parent.height
                    text: root.host
                    count: StageScenes.typedCount(root.host.length, root.f.typed)
                    caret: root.f.caret
                    size: 13
                }
            }
            Item { width: 1; height: 14 }
            Item {
                width: parent.width
                height: save.height
                Rectangle {
                    id: save
                    anchors.right: parent.right
                    width: saveText.implicitWidth + 36
                    height: saveText.implicitHeight + 16
                    radius: 9
                    color: AppColors.accent
                    scale: root.f.saveScale
                    Text {
                        textFormat: Text.PlainText
                        id: saveText
                        anchors.centerIn: parent
                        text: AppLocalizations.of.tr("commonSave")
                        color: "#FF1A1714"
                        font.family: AppTheme.sansFamily
                        font.pointSize: AppTheme.font(AppTheme.sansFamily, 12.5).pointSize // 12.5 logical pixels
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }

    Rectangle { // the site's page
        x: 16
        y: 16 + 40 + root.f.siteY
        width: root.width - 32
        height: root.height - 16 - y + root.f.siteY
        radius: 16
        color: "#FFF4EFE6"
        clip: true
        opacity: root.f.siteOpacity
        Rectangle {
            width: parent.width
            height: 30
            color: "#FFE6DFD2"
            radius: 16
            Rectangle { y: 15; width: parent.width; height: 15; color: parent.color }
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                AppIcon { name: "public"; size: 11; color: "#FF7A7062"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.host
                    color: "#FF7A7062"
                    font.family: AppTheme.sansFamily
                    font.pointSize: AppTheme.font(AppTheme.sansFamily, 10.5).pointSize // 10.5 logical pixels
                }
            }
        }
        StageCover {
            id: siteCover
            x: 12
            y: 30 + 12
            width: 70
            height: 104
            radius: 4
            coverId: "06"
        }
        Column {
            id: blurb
            x: siteCover.x + siteCover.width + 12
            y: siteCover.y
            width: parent.width - x - 12
            spacing: 0
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: "The Scarlet Car"
                color: "#FF2B241C"
                font.family: AppTheme.serifFamily
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Item { width: 1; height: 3 }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: "Richard Harding Davis"
                color: "#FF7A7062"
                font.family: AppTheme.sansFamily
                font.pixelSize: 10
                elide: Text.ElideRight
            }
            Item { width: 1; height: 10 }
            Repeater {
                model: [1.0, 0.92, 0.7]
                delegate: Item {
                    required property real modelData
                    width: blurb.width
                    height: 11
                    Rectangle { width: parent.width * modelData; height: 5; radius: 3; color: "#FFDDD5C6" }
                }
            }
        }
        Item { // "Add to Library"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            width: pill.width
            height: pill.height
            opacity: root.f.addPillOpacity
            scale: root.f.addPillScale
            Effects.RectangularGlow { // shadow #33000000, 4 down, blurred 12
                objectName: "addPillShadow"
                y: 4
                width: pill.width
                height: pill.height
                glowRadius: 12
                spread: 0
                cornerRadius: pill.height / 2 + glowRadius
                color: "#33000000"
            }
            Rectangle {
                id: pill
                width: pillRow.implicitWidth + 28
                height: pillRow.implicitHeight + 18
                radius: height / 2
                color: AppColors.accent
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 4
                    AppIcon { name: "add"; size: 15; color: "#FF1A1714"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("discoverAddToLibrary")
                        color: "#FF1A1714"
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }
}
