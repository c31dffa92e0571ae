import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Tts

// The control bar's sleep picker: 15, 30 or 60 minutes, 1, 2, 3 or 5 chapters, and while a timer runs a way
// to cancel it. A choice closes the picker.
Item {
    id: picker
    objectName: "ttsSleepPicker"
    property var colors: (TtsScreens.pendingColors && Sheets.colorsOf(TtsScreens.pendingColors.source)) || ({ text: "black", textSecondary: "#666", surface: "white", divider: "#ddd", accent: "#b5793e" })
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 16
    readonly property bool running: TtsPlayback.sleepTimeSet || TtsPlayback.sleepChaptersLeft > 0

    component Choice: ItemDelegate {
        id: choice
        property string glyph
        property color tint: picker.colors.text
        width: column.width
        height: 48
        contentItem: Row {
            spacing: 16
            leftPadding: 8
            OutlinedGlyph { anchors.verticalCenter: parent.verticalCenter; name: choice.glyph; filled: false; size: 22; color: choice.tint }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: choice.text; color: choice.tint; font.pixelSize: 15 }
        }
    }
    Column {
        id: column
        width: parent.width
        Text {
            objectName: "ttsSleepPickerTitle"
            textFormat: Text.PlainText
            leftPadding: 16; topPadding: 16; rightPadding: 16; bottomPadding: 8
            text: AppLocalizations.of.tr("ttsSleepTimer")
            // The theme's small title style, in the colours of the sheet it stands on.
            color: picker.colors.textSecondary !== undefined ? picker.colors.textSecondary : picker.colors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            font.weight: Font.Normal
        }
        Repeater {
            model: [15, 30, 60]
            delegate: Choice {
                required property int modelData
                objectName: "ttsSleep" + modelData
                glyph: "bedtime"
                text: AppLocalizations.of.tr("libraryChapterReadTime", modelData)
                onClicked: { TtsPlayback.setSleepMinutes(modelData); Sheets.close(picker) }
            }
        }
        Repeater {
            model: [1, 2, 3, 5]
            delegate: Choice {
                required property int modelData
                objectName: "ttsSleepChapters" + modelData
                glyph: "menu_book"
                text: { AppLocalizations.of.localeName; return TtsPlayback.sleepChaptersChoice(modelData) }
                onClicked: { TtsPlayback.setSleepAfterChapters(modelData); Sheets.close(picker) }
            }
        }
        Choice {
            objectName: "ttsSleepCancelTimer"
            visible: picker.running
            glyph: "cancel"
            tint: "#d32f2f"
            text: AppLocalizations.of.tr("ttsSleepCancelTimer")
            onClicked: { TtsPlayback.cancelSleep(); Sheets.close(picker) }
        }
    }
}
