import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Lamps
import Velmora.LampScreens
import Velmora.Components
import Velmora.L10n

// A tapped country: its flag and name, and today's count with its place among the countries (or the invitation
// to light the first one); for a country with a region map, its busiest regions once their counts are in and the
// way into its country screen. A country without one asks for no region counts.
Column {
    id: sheet
    property var info: ({})
    signal seeProvinces(string code)
    padding: 20
    spacing: 0

    Row {
        spacing: 10
        Text { textFormat: Text.PlainText; anchors.baseline: name.baseline; text: sheet.info.flag || ""; font.pixelSize: 22; Accessible.ignored: true; color: LampsNight.text }
        Text { id: name; objectName: "countryName"; width: sheet.width - 80; elide: Text.ElideRight; text: sheet.info.name || ""; textFormat: Text.PlainText; font { family: AppTheme.serifFamily; pixelSize: 26 } color: LampsNight.text }
    }
    Item { width: 1; height: 4 }
    Text { textFormat: Text.PlainText; objectName: "countryLine"; text: sheet.info.line || ""; font { family: AppTheme.sansFamily; pixelSize: 13 } color: LampsNight.accent }
    LampsCountryModel { id: regions; country: sheet.info.regions === true ? (sheet.info.code || "") : "" }
    Item { width: 1; height: 10; visible: topRegions.count > 0 }
    // Each row is as high as its name, 8 below the previous one.
    Column {
        spacing: 8
        Repeater {
            id: topRegions
            objectName: "sheetRegions"
            model: regions.sheetRegions
            delegate: Item {
                required property var modelData
                objectName: "sheetRegion"
                width: sheet.width - 40
                height: regionName.implicitHeight
                Text {
                    id: regionName
                    objectName: "sheetRegionName"
                    width: 128
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font { family: AppTheme.sansFamily; pixelSize: 13 }
                    color: Qt.alpha(LampsNight.text, 0.85)
                }
                Rectangle {
                    id: track
                    anchors { left: regionName.right; right: regionCount.left; verticalCenter: parent.verticalCenter }
                    height: 6
                    radius: 3
                    color: LampsNight.hairline
                    Rectangle { width: parent.width * modelData.fraction; height: parent.height; radius: 3; color: LampsNight.accent }
                }
                Text {
                    textFormat: Text.PlainText
                    id: regionCount
                    width: 40
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    horizontalAlignment: Text.AlignRight
                    text: modelData.countText
                    font: AppTheme.font(AppTheme.sansFamily, 12.5)
                    color: LampsNight.textSecondary
                }
            }
        }
    }
    Item { width: 1; height: sheet.info.regions === true ? 18 : 20 }
    Button {
        objectName: "seeProvinces"
        // Its face fills the whole height: the control style would keep 6 above and below it.
        topInset: 0; bottomInset: 0
        visible: sheet.info.regions === true
        width: sheet.width - 40
        height: 50
        text: AppLocalizations.of.tr("lampsSeeProvinces")
        font { family: AppTheme.sansFamily; pixelSize: 15; capitalization: Font.MixedCase }
        Material.foreground: "#1A1714"
        background: Rectangle { radius: height / 2; color: LampsNight.accent }
        onClicked: sheet.seeProvinces(sheet.info.code)
    }
    Item { width: 1; height: sheet.info.regions === true ? 16 : 0 }
}
