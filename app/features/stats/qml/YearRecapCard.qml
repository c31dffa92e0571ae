import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components

// From 1 December to 15 January, with an hour of reading in the year: the way into the year's recap.
Rectangle {
    id: card
    objectName: "yearRecapCard"
    // The body's one model of the offered year (both layouts' cards show it).
    property var recap
    signal openRecap(int year)
    readonly property var info: recap ? recap.card : ({})
    visible: (info.title || "") !== ""
    height: visible ? row.implicitHeight + 32 : 0
    radius: 16
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.accent
    Accessible.role: Accessible.Button
    Accessible.name: (info.title || "") + ". " + (info.body || "")

    RowLayout {
        id: row
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.info.title || ""
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                font.weight: 600
                font.letterSpacing: AppTheme.tracking(2, text)
                color: AppColors.accentText
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.info.body || ""
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.serifFamily, 16)
                color: AppColors.text
            }
        }
        AppIcon { name: "chevron_right"; size: 22; color: AppColors.textSecondary }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.openRecap(card.recap.year)
    }
}
