import QtQuick
import Velmora.Theme
import Velmora.Catalogs
import Velmora.L10n

// One chip per offered language (its own name), then one for every language; the chosen one drawn inverted.
// A tap, on the chosen chip too, hands over the chip's code ("" for every language).
Flow {
    id: rail
    property var codes: []
    property string selected: ""
    property string allLabel
    signal chosen(string code)
    spacing: 8
    Repeater {
        model: rail.codes.concat([""])
        delegate: Rectangle {
            id: chip
            required property string modelData
            readonly property bool isSelected: modelData === rail.selected
            objectName: "catalogLanguage_" + (modelData === "" ? "all" : modelData)
            height: 36
            width: label.implicitWidth + 28
            radius: 18
            color: isSelected ? AppColors.text : "transparent"
            border.width: isSelected ? 0 : 0.5
            border.color: AppColors.hairline
            Behavior on color { ColorAnimation { duration: 200 } }
            Text {
                textFormat: Text.PlainText
                id: label
                anchors.centerIn: parent
                text: { AppLocalizations.of.localeName; return chip.modelData === "" ? rail.allLabel : GutenbergCatalogHub.languageName(chip.modelData) }
                color: chip.isSelected ? AppColors.background : AppColors.text
                font: AppTheme.font(AppTheme.sansFamily, 14, chip.isSelected ? 600 : 500)
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: rail.chosen(chip.modelData)
            }
            Accessible.role: Accessible.Button
            Accessible.name: label.text
            Accessible.selected: isSelected
            Accessible.onPressAction: rail.chosen(chip.modelData)
        }
    }
}
