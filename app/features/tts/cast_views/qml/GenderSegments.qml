import QtQuick
import Velmora.Theme
import Velmora.L10n

// Male, female or any as three joined segments; the chosen one filled, no check mark.
Row {
    id: segments
    property string gender
    signal chosen(string code)
    Repeater {
        model: [["m", "ttsCastGenderMale"], ["f", "ttsCastGenderFemale"], ["u", "ttsCastGenderUnknown"]]
        delegate: Rectangle {
            required property var modelData
            required property int index
            readonly property bool selected: segments.gender === modelData[0]
            objectName: "gender_" + modelData[0]
            width: Math.max(84, label.implicitWidth + 28)
            height: 34
            radius: 0
            color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.18) : "transparent"
            border.color: selected ? AppColors.accent : AppColors.border
            Text {
                textFormat: Text.PlainText
                id: label
                anchors.centerIn: parent
                text: AppLocalizations.of.tr(modelData[1])
                font.pixelSize: 14
                font.weight: parent.selected ? Font.DemiBold : Font.Normal
                color: parent.selected ? AppColors.accentInk : AppColors.text
            }
            TapHandler { onTapped: segments.chosen(modelData[0]) }
            Accessible.role: Accessible.RadioButton
            Accessible.checked: selected
            Accessible.name: label.text
        }
    }
}
