import QtQuick
import Velmora.Theme
import Velmora.L10n

// The shelf kind chips: everything, web novels, books. The chip of `kind` is highlighted; a tap hands its kind
// to `changed` (the sheet keeps it in its working copy).
Row {
    id: chips
    property string kind
    signal changed(string kind)
    spacing: 8
    Repeater {
        model: [["all", "libraryShelfKindAll"], ["novels", "libraryShelfKindNovels"], ["books", "libraryShelfKindBooks"]]
        Rectangle {
            readonly property bool on: chips.kind === modelData[0]
            objectName: "shelfKindChip_" + modelData[0]
            height: 32; radius: 16
            width: kindText.implicitWidth + 24
            color: on ? AppColors.accentDim : AppColors.surfaceRaised
            border.width: on ? 1 : 0.5
            border.color: on ? AppColors.accent : AppColors.hairline
            Text {
                textFormat: Text.PlainText
                id: kindText
                anchors.centerIn: parent
                text: AppLocalizations.of.tr(modelData[1])
                font.pixelSize: 13
                color: parent.on ? AppColors.accentText : AppColors.text
            }
            TapHandler { onTapped: chips.changed(modelData[0]) }
        }
    }
}
