import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// "Filter by language": all languages first, then each language the catalogue speaks with its voice count.
Item {
    id: sheet
    objectName: "languagePicker"
    readonly property var voices: VoicePrompts.pendingVoices
    readonly property var rows: voices ? voices.languageRows() : []
    width: parent ? parent.width : 420
    height: parent ? parent.height : 600

    Column {
        id: top
        width: parent.width
        topPadding: 10
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            textFormat: Text.PlainText
            x: 20
            width: parent.width - 40
            bottomPadding: 8
            text: AppLocalizations.of.tr("ttsVoicesFilterTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 20
            color: AppColors.text
        }
    }
    ListView {
        id: list
        objectName: "languageRows"
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: sheet.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            required property var modelData
            objectName: "language_" + modelData.code
            width: ListView.view.width
            height: 48
            onClicked: {
                const popup = Sheets.popupOf(sheet)
                if (popup)
                    popup.done(modelData.code)
            }
            contentItem: Row {
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    text: modelData.flag
                    font.pixelSize: 20
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28 - countText.width - 36 - 24
                    text: modelData.name
                    elide: Text.ElideRight
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    font.weight: modelData.selected ? Font.Bold : Font.Normal
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    id: countText
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.count
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 12
                    color: AppColors.textMuted
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    text: modelData.selected ? "check" : ""
                    font.family: "Material Icons"
                    font.pixelSize: 18
                    color: AppColors.accentText
                }
            }
        }
    }
}
