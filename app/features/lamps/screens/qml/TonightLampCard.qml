import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles
import Velmora.LampScreens

// The library's invitation to light today's lamp, once enough is read and the lamp is not lit yet: a pill with
// an ember lamp, what was read and "Light". A tap opens the lamps screen; a swipe puts it away until tomorrow.
Item {
    id: row
    visible: today.tonightCard
    implicitHeight: visible ? 56 + 4 + 12 : 0

    LampsScreenModel { id: today; followsToday: true }
    // What was read today, counted again every half minute while a book is open. Read only while the card is on
    // screen: under the reader (or while the card is not shown at all) its line changed once a minute all the
    // same, and the window drew a frame for a change nobody could see.
    readonly property string read: row.visible ? today.tonightRead : ""

    Rectangle {
        id: pill
        objectName: "tonightLampCard"
        x: 16 + drag.x
        y: 4
        width: row.width - 32
        height: 56
        radius: 28
        opacity: 1 - Math.min(1, Math.abs(drag.x) / (width * 0.6))
        color: AppColors.eink ? AppColors.surface : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.10)
        border.color: AppColors.eink ? AppColors.border : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.40)
        Behavior on color { ColorAnimation { duration: 200 } }
        MiniLamp { id: lamp; x: 14; anchors.verticalCenter: parent.verticalCenter; size: 30; lit: false; ember: true }
        // Two plain runs, the call in the accent colour: an elided styled text drew a stray "…" after a line
        // that fits.
        Row {
            id: line
            anchors { left: lamp.right; leftMargin: 10; right: light.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text {
                id: lead
                objectName: "tonightLine"
                width: Math.min(implicitWidth, line.width - cta.width)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: row.read !== "" ? row.read + " ·" : AppLocalizations.of.tr("lampsCardReady")
                font { family: AppTheme.sansFamily; pixelSize: 14 }
                color: AppColors.text
            }
            Text {
                id: cta
                visible: row.read !== ""
                width: visible ? implicitWidth : 0
                textFormat: Text.PlainText
                text: " " + AppLocalizations.of.tr("lampsRowCta")
                font { family: AppTheme.sansFamily; pixelSize: 14 }
                color: AppColors.accentInk
            }
        }
        MouseArea {
            id: swipe
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            drag.target: drag
            drag.axis: Drag.XAxis
            onClicked: Navigation.push("/lamps")
            onReleased: {
                if (Math.abs(drag.x) > pill.width * 0.4) today.dismissTonightCard()
                drag.x = 0
            }
        }
        Button {
            id: light
            objectName: "tonightLight"
            // Its face fills the whole height: the control style would keep 6 above and below it.
            topInset: 0; bottomInset: 0
            anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
            height: 44
            leftPadding: 18; rightPadding: 18
            text: AppLocalizations.of.tr("lampsRowLight")
            font.capitalization: Font.MixedCase
            Material.foreground: "#1A1714"
            background: Rectangle { radius: 22; color: AppColors.accent }
            onClicked: Navigation.push("/lamps")
        }
    }
    Item { id: drag; x: 0 }
}
