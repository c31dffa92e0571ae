import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.LampScreens

// Keep a picture of today's lamps: the card, scaled to fit, and "Save", which renders the full-size card
// (1080 by 1920) and hands it to the file delivery. The card is fixed when the sheet opens.
Column {
    id: sheet
    property LampsScreenModel lamps
    readonly property var info: lamps ? lamps.shareCard() : ({})
    property bool busy: false
    // Where the card was last saved ("" before the first save; a cancelled save keeps the earlier one).
    property string savedPath: ""
    padding: 20
    topPadding: 16
    spacing: 16

    Connections {
        target: sheet.lamps
        function onShareSaved(path) { sheet.busy = false; if (path !== "") sheet.savedPath = path }
    }

    Item {
        id: preview
        readonly property real boxHeight: Math.min(640, (sheet.Window.height || 900) * 0.62)
        anchors.horizontalCenter: parent.horizontalCenter
        width: boxHeight * 9 / 16
        height: boxHeight
        LampShareCard {
            id: card
            objectName: "shareCard"
            info: sheet.info
            transformOrigin: Item.TopLeft
            scale: preview.height / 640
        }
    }
    Button {
        objectName: "shareSave"
        // Its face fills the whole height: the control style would keep 6 above and below it.
        topInset: 0; bottomInset: 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.max(200, implicitWidth)
        height: 48
        enabled: !sheet.busy
        text: AppLocalizations.of.tr("commonSave")
        font.capitalization: Font.MixedCase
        Material.foreground: "#1A1714"
        contentItem: Item {
            implicitWidth: saveLabel.implicitWidth
            implicitHeight: saveLabel.implicitHeight
            Row {
                id: saveLabel
                anchors.centerIn: parent
                spacing: 8
                AppIcon { objectName: "shareSaveIcon"; name: "download"; size: 18; color: "#1A1714"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.of.tr("commonSave")
                    font: AppTheme.font(AppTheme.sansFamily, 15, 500)
                    color: "#1A1714"
                }
            }
        }
        background: Rectangle { radius: 24; color: LampsNight.accent; opacity: parent.enabled ? 1 : 0.5 }
        onClicked: { if (sheet.busy) return; sheet.busy = true; sheet.lamps.saveShareCard(card) }
    }
    SavedFileLine {
        objectName: "shareSaved"
        visible: sheet.savedPath !== ""
        width: Math.min(preview.width + 80, sheet.width - sheet.leftPadding - sheet.rightPadding)
        anchors.horizontalCenter: parent.horizontalCenter
        path: sheet.savedPath
        colors: LampsNight
    }
}
