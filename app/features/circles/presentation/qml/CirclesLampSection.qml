import QtQuick
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles

// The circles on the lamps screen: the user's circles with tonight's lit members as small lamps (at most 14
// for a circle), and the way to find or start one. Nothing while circles are switched off.
Column {
    id: section
    visible: mine.enabled
    spacing: 10

    MyCirclesModel { id: mine }

    Text {
        textFormat: Text.PlainText
        objectName: "circlesHeading"
        text: mine.heading.toUpperCase()
        font { family: AppTheme.sansFamily; pixelSize: 12; letterSpacing: AppTheme.tracking(1.3, text) }
        color: LampsNight.textSecondary
    }
    Text {
        textFormat: Text.PlainText
        visible: mine.count === 0
        text: AppLocalizations.of.tr("circlesEntrySub")
        font { family: AppTheme.serifFamily; italic: true; pixelSize: 16 }
        color: LampsNight.accent
    }
    Repeater {
        model: mine.circles
        delegate: Rectangle {
            required property var modelData
            objectName: "sectionCircle_" + modelData.id
            width: section.width
            height: info.height + 28
            radius: 16
            color: LampsNight.surface
            border.color: LampsNight.hairline
            Column {
                id: info
                x: 14; y: 14
                width: parent.width - 28
                spacing: 6
                Row {
                    width: parent.width
                    spacing: 8
                    Text { width: Math.min(implicitWidth, parent.width - 40); text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; font { family: AppTheme.sansFamily; pixelSize: 15; weight: Font.Medium } color: LampsNight.text }
                    Rectangle {
                        visible: modelData.requests > 0
                        height: 18; width: Math.max(18, badge.implicitWidth + 10); radius: 9
                        color: LampsNight.accent
                        Text { textFormat: Text.PlainText; id: badge; anchors.centerIn: parent; text: modelData.requests; font { family: AppTheme.sansFamily; pixelSize: 11 } color: "#1A1714" }
                    }
                }
                Text { textFormat: Text.PlainText; text: modelData.litOf; font { family: AppTheme.sansFamily; pixelSize: 12 } color: LampsNight.textSecondary }
                Row {
                    spacing: 2
                    Accessible.ignored: true
                    Repeater {
                        model: modelData.lamps
                        delegate: MiniLamp { night: true; required property bool modelData; size: 24; lit: modelData }
                    }
                }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Navigation.push("/circles/c/" + encodeURIComponent(parent.modelData.id)) }
        }
    }
    CirclePillButton {
        objectName: "circlesFindOrStart"
        width: section.width
        minHeight: 50
        outlined: true
        glyph: "add"
        text: AppLocalizations.of.tr("circlesFindOrStart")
        onClicked: Navigation.push("/circles/find")
    }
}
