import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// A serif headline whose second part is in italics; no space between the parts in Japanese, Chinese and Thai.
Text {
    id: title
    property string plain
    property string italic
    property real size: 30
    readonly property bool spaced: {
        const code = AppLocalizations.of.localeName.split(/[-_]/)[0]
        return !(code === "ja" || code === "zh" || code === "th")
    }
    function escaped(t) {
        return ComponentRules.escaped(t)
    }
    Accessible.role: Accessible.Heading
    Accessible.name: plain + (spaced ? " " : "") + italic
    textFormat: Text.StyledText
    text: escaped(plain) + (spaced ? " " : "") + "<i>" + escaped(italic) + "</i>"
    font: AppTheme.font(AppTheme.serifFamily, size, 400, AppTheme.tracking(-0.3, text))
    lineHeightMode: Text.FixedHeight
    lineHeight: AppTheme.lineStep(font, 1.15)
    color: AppColors.text
    wrapMode: Text.WordWrap
}
