import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Ambience

// On/off rows for the beds that have tracks, for other sheets to embed; a row leads into the ambience sheet
// on its bed (closing the sheet it stands in first).
Column {
    id: rows
    objectName: "ambienceQuickRows"
    AmbienceModel { id: ambience }
    // The colours of the sheet the rows stand in ({text, textSecondary, accent}), so that over the reader they
    // read on the reader's sheet; without them, the application's.
    property var colors: null
    readonly property color textColor: colors ? colors.text : AppColors.text
    readonly property color mutedColor: colors ? colors.textSecondary : AppColors.textMuted
    readonly property color iconColor: colors ? colors.textSecondary : AppColors.textSecondary
    readonly property color accentColor: colors ? colors.accent : AppColors.accent
    // The switches take the sheet's colours too: the control style's would follow the application's light or
    // dark, not the reader sheet's (the thumb sits in the sheet's background on the accent track).
    readonly property var switchColors: ({
        bg: colors && colors.bg !== undefined ? colors.bg : AppColors.surface, textSecondary: rows.mutedColor,
        accent: rows.accentColor
    })
    readonly property var beds: (ambience.ambientShown ? ["ambient"] : []).concat(ambience.musicShown ? ["music"] : [])

    Repeater {
        model: rows.beds
        ItemDelegate {
            id: row
            required property string modelData
            readonly property var bed: ambience.revision >= 0 ? ambience.bed(modelData) : ({})
            objectName: "quickRow_" + modelData
            width: rows.width
            padding: 0
            leftPadding: 0
            rightPadding: 0
            implicitHeight: 60
            Accessible.name: title.text + ", " + subtitle.text
            contentItem: RowLayout {
                spacing: 16
                // A track's icon is its outlined face (the eco leaf has none here and stays filled).
                OutlinedGlyph {
                    objectName: "quickIcon_" + row.modelData
                    name: row.bed.icon || ""
                    filled: false
                    size: 24
                    color: row.bed.enabled ? rows.accentColor : rows.iconColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        textFormat: Text.PlainText
                        id: title
                        objectName: "quickTitle_" + row.modelData
                        Layout.fillWidth: true
                        text: row.modelData === "music" ? AppLocalizations.of.tr("ambienceMusicSection")
                                                        : AppLocalizations.of.tr("ambienceAmbientSection")
                        color: rows.textColor
                        font.pixelSize: 15
                        elide: Text.ElideRight
                    }
                    Label {
                        textFormat: Text.PlainText
                        id: subtitle
                        Layout.fillWidth: true
                        text: row.bed.trackLabel
                        color: row.bed.enabled ? rows.accentColor : rows.mutedColor
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
                AccentSpinner {
                    objectName: "quickSpinner_" + row.modelData
                    visible: row.bed.isLoading
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    Layout.rightMargin: 8
                    strokeWidth: 2
                    color: rows.accentColor
                }
                SheetAccentSwitch {
                    objectName: "quickSwitch_" + row.modelData
                    c: rows.switchColors
                    checked: row.bed.enabled
                    Accessible.name: title.text
                    onToggled: ambience.setEnabled(row.modelData, checked)
                }
            }
            onClicked: {
                const host = rows.Window.window ? rows.Window.window.contentItem : rows
                const popup = Sheets.popupOf(rows)
                if (popup)
                    popup.close()
                AmbienceSheets.showAmbienceSheet(host, row.modelData, true)
            }
        }
    }
}
