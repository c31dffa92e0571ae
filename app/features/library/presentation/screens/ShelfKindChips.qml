import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl

// The shelf kind chips: everything, web novels, books. The chip of `kind` is filled with the accent (dark
// text), the others outlined, the look easing over 160 ms; a tap hands its kind to `changed` (the sheet keeps
// it in its working copy). They wrap on a narrow sheet.
Flow {
    id: chips
    property string kind
    signal changed(string kind)
    width: parent ? parent.width : implicitWidth
    spacing: 8
    Repeater {
        model: [["all", "libraryShelfKindAll"], ["novels", "libraryShelfKindNovels"], ["books", "libraryShelfKindBooks"]]
        Rectangle {
            id: chip
            required property var modelData
            readonly property bool on: chips.kind === modelData[0]
            readonly property int fade: UiSwitches.animationsDisabled ? 0 : 160
            objectName: "shelfKindChip_" + modelData[0]
            height: 32; radius: 16
            width: kindText.implicitWidth + 24
            color: on ? AppColors.accent : "transparent"
            border.width: 1
            border.color: on ? AppColors.accent : AppColors.border
            Behavior on color { ColorAnimation { duration: chip.fade } }
            Behavior on border.color { ColorAnimation { duration: chip.fade } }
            Accessible.role: Accessible.Button
            Accessible.name: kindText.text
            Accessible.checkable: true
            Accessible.checked: on
            Accessible.onPressAction: chips.changed(modelData[0])
            Text {
                textFormat: Text.PlainText
                id: kindText
                objectName: "shelfKindChipLabel_" + chip.modelData[0]
                anchors.centerIn: parent
                text: AppLocalizations.of.tr(chip.modelData[1])
                font.pixelSize: 13
                color: chip.on ? AppColors.onAccent : AppColors.text
                Behavior on color { ColorAnimation { duration: chip.fade } }
            }
            TapHandler { onTapped: chips.changed(chip.modelData[0]) }
        }
    }
}
