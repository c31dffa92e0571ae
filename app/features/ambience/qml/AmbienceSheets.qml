pragma Singleton
import QtQuick
import Velmora.Components

// Opening the ambience sheet (a tab per bed) and the licence sheet. Over the reader they take the reader's sheet
// colours, elsewhere colours from the application theme.
QtObject {
    id: sheets
    // The arguments of the sheet being made; its content takes them when it is complete.
    property var pending: ({})

    function showAmbienceSheet(context, focusBed, readerPalette) {
        sheets.pending = { focusBed: focusBed || "", readerPalette: readerPalette === undefined ? true : !!readerPalette }
        // Made for each sheet, beside this file (this toolkit's createComponent takes no module and type name).
        const content = Qt.createComponent("AmbienceSheetContent.qml", Component.PreferSynchronous, sheets)
        const popup = Sheets.showAdaptiveSheet(context, content, {
            isScrollControlled: true, dragSizes: { initial: 0.66, min: 0.66, max: 0.66 }, backgroundColor: "transparent",
            cornerRadius: 20
        })
        popup.finished.connect(() => content.destroy())
        return popup
    }

    // `colors`: the opening sheet's colours, or null for the application's.
    function showAmbienceLicenseSheet(context, colors) {
        sheets.pending = { colors: colors || null }
        const content = Qt.createComponent("AmbienceLicenseContent.qml", Component.PreferSynchronous, sheets)
        const popup = Sheets.showAdaptiveSheet(context, content, {
            isScrollControlled: true, dragSizes: { initial: 0.55, min: 0.55, max: 0.55 }, backgroundColor: "transparent",
            cornerRadius: 20
        })
        popup.finished.connect(() => content.destroy())
        return popup
    }

    // The application theme's sheet colours.
    function appPalette(colors) {
        const muted = colors.textSecondary
        return {
            bg: colors.surface, surface: colors.surfaceRaised, text: colors.text, textSecondary: muted,
            textTertiary: colors.textMuted, divider: colors.hairline, border: colors.border, accent: colors.accent,
            danger: colors.error, handle: Qt.rgba(muted.r, muted.g, muted.b, 0.3)
        }
    }
}
