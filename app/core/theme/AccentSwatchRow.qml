import QtQuick
import Velmora.L10n
import Velmora.Theme

// The accent picker: the seven presets and a custom swatch spread across the width. A swatch is
// (width - 56) / 8 across, clamped to 28..maxSwatch. The custom swatch opens the custom accent dialog, starting
// from the current custom colour, else the last stored one, else the current preset's colour. Texts come from
// the catalogue through the text properties.
Item {
    id: root

    property real maxSwatch: 40
    property var presetLabels: ({
        gold: AppLocalizations.of.tr("settingsAccentGold"), coral: AppLocalizations.of.tr("settingsAccentCoral"),
        rose: AppLocalizations.of.tr("settingsAccentRose"), lavender: AppLocalizations.of.tr("settingsAccentLavender"),
        ocean: AppLocalizations.of.tr("settingsAccentOcean"), teal: AppLocalizations.of.tr("settingsAccentTeal"),
        sage: AppLocalizations.of.tr("settingsAccentSage")
    })
    property string customLabel: AppLocalizations.of.tr("settingsAccentCustom")
    property string dialogTitle: AppLocalizations.of.tr("settingsAccentCustomTitle")
    // The toolkit's own word, translated with the toolkit's catalogue.
    property string cancelText: AppLocalizations.of.tr("commonCancel")
    property string saveText: AppLocalizations.of.tr("commonSave")

    readonly property real swatchSize: AppAccentNotifier.swatchDiameter(width, maxSwatch)

    implicitWidth: 8 * maxSwatch + 56
    implicitHeight: swatchSize

    Row {
        id: row
        spacing: Math.max(0, (root.width - 8 * root.swatchSize) / 7)

        Repeater {
            model: AppAccentNotifier.presetKeys
            AccentSwatch {
                required property string modelData
                objectName: "accentSwatch_" + modelData
                diameter: root.swatchSize
                fill: AppAccentNotifier.presetColor(modelData)
                label: root.presetLabels[modelData] || modelData
                selected: !AppAccentNotifier.custom && AppAccentNotifier.key === modelData
                onTapped: AppAccentNotifier.choosePreset(modelData)
            }
        }
        AccentSwatch {
            objectName: "customSwatch"
            custom: true
            diameter: root.swatchSize
            hasFill: AppAccentNotifier.custom
            fill: AppAccentNotifier.custom ? AppAccentNotifier.customColor : "transparent"
            label: root.customLabel
            selected: AppAccentNotifier.custom
            onTapped: dialog.openWith(AppAccentNotifier.startColorForCustom())
        }
    }

    CustomAccentDialog {
        id: dialog
        titleText: root.dialogTitle
        cancelText: root.cancelText
        saveText: root.saveText
        onChosen: c => AppAccentNotifier.chooseCustom(c)
    }
}
