import QtQuick
import QtQuick.Shapes
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The reading goal in the header: an offer to set one, or today's or this week's progress with its ring.
Item {
    id: chip
    property var model
    readonly property var g: model ? model.goal : ({})
    signal openSheet()
    visible: !!g.enabled
    implicitWidth: visible ? (g.set ? pill.width : offer.implicitWidth + 8) : 0
    implicitHeight: visible ? 44 : 0

    Text {
        textFormat: Text.PlainText
        id: offer
        objectName: "goalOffer"
        visible: !chip.g.set
        anchors.centerIn: parent
        text: chip.g.text || ""
        font: AppTheme.font(AppTheme.sansFamily, 12, 500)
        color: AppColors.textSecondary
    }
    Rectangle {
        id: pill
        objectName: "goalPill"
        visible: !!chip.g.set
        anchors.verticalCenter: parent.verticalCenter
        width: row.implicitWidth + 18
        height: 28
        radius: 14
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.hairline
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            // The circle 2.5 inside its 20 square, a 3-wide stroke with round ends.
            ProgressRing {
                objectName: "goalRing"
                width: 20
                height: 20
                inset: 2.5
                capStyle: ShapePath.RoundCap
                anchors.verticalCenter: parent.verticalCenter
                value: chip.g.fraction || 0
                strokeWidth: 3
                trackColor: AppColors.surfaceRaised
                progressColor: chip.g.reached ? "#7FB77E" : AppColors.accent
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: chip.g.text || ""
                font: AppTheme.font(AppTheme.sansFamily, 12, 500)
                color: AppColors.textSecondary
            }
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: g.set ? g.spoken : (g.text || "")
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: chip.openSheet() }
}
