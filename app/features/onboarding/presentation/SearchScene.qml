import QtQuick
import Velmora.Theme
import Velmora.Onboarding
import Velmora.L10n
import Velmora.Components

// Searching every source: the query is typed, the sources light up one after another, two books rise and the
// first is added with one click. Demo data only.
Item {
    id: root
    property real t: 0
    readonly property var f: StageScenes.search(t)
    readonly property string query: "shakespeare"

    component Result: Rectangle {
        id: result
        property string coverId
        property string title
        property string subtitle
        property bool trailing
        default property alias end: slot.data
        height: 50 + 16
        radius: 12
        color: trailing ? AppColors.surfaceRaised : "transparent"
        border.width: trailing ? 0.8 : 0
        border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.22)
        StageCover {
            id: cover
            x: 8
            y: 8
            width: 34
            height: 50
            radius: 3
            coverId: result.coverId
        }
        Column {
            x: cover.x + cover.width + 11
            anchors.verticalCenter: parent.verticalCenter
            width: result.width - x - 8 - slot.width - (result.trailing ? 8 : 0)
            spacing: 3
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: result.title
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: result.subtitle
                color: AppColors.textMuted
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                elide: Text.ElideRight
            }
        }
        Item {
            id: slot
            x: result.width - 8 - width
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    Column {
        x: 16
        y: 16
        width: root.width - 32
        spacing: 0
        DemoField {
            width: parent.width
            icon: "search"
            TypedText {
                width: parent.width
                height: parent.height
                text: root.query
                count: StageScenes.typedCount(root.query.length, root.f.typed)
                caret: root.f.caret
                size: 14
            }
        }
        Item { width: 1; height: 12 }
        Item { // the sources, cut at the right edge
            width: parent.width
            height: 28
            clip: true
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Repeater {
                    model: ["Public Domain", "Royal Road", "Inkwell Serials", "+9"]
                    delegate: SourceChip {
                        required property string modelData
                        required property int index
                        label: modelData
                        lit: root.f.chipsOn[index]
                    }
                }
            }
        }
        Item { width: 1; height: 12 }
        Result {
            width: parent.width
            coverId: "09"
            title: "Tales from Shakespeare"
            subtitle: "Charles and Mary Lamb · Public Domain"
            trailing: true
            opacity: root.f.firstOpacity
            transform: Translate { y: root.f.firstY }
            Item { // "+ Add", then the added mark in its place
                width: 58
                height: 28
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: AppColors.accent
                    scale: root.f.addScale
                    opacity: root.f.addOpacity
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: AppLocalizations.of.tr("onboardingMockAddAction")
                        color: "#FF1A1714"
                        font.family: AppTheme.sansFamily
                        font.pointSize: AppTheme.font(AppTheme.sansFamily, 11.5).pointSize // 11.5 logical pixels
                        font.weight: Font.Bold
                    }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 34
                    height: 28
                    radius: 8
                    color: "#237FB77E"
                    opacity: root.f.addedOpacity
                    scale: root.f.addedScale
                    AppIcon { anchors.centerIn: parent; name: "check"; size: 16; color: "#FF7FB77E" }
                }
            }
        }
        Item { width: 1; height: 6 }
        Result {
            width: parent.width
            coverId: "08"
            title: "A Life of William Shakespeare"
            subtitle: "Sidney Lee · Public Domain"
            opacity: root.f.secondOpacity
            transform: Translate { y: root.f.secondY }
        }
    }
}
