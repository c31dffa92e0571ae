import QtQuick
import Velmora.Theme
import Velmora.Cultivation
import Velmora.L10n

// An author's title in italics, in the viewer's style; nothing while ranks are not shown.
Text {
    textFormat: Text.PlainText
    id: title
    property int rank: 0
    property real fontSize: 11
    readonly property bool shows: rank >= 1 && ProgressModel.enabled
    readonly property var pal: ProgressModel.palette(Math.max(1, rank))
    visible: shows
    text: { AppLocalizations.of.localeName; return shows ? ProgressModel.rankTitle(rank) : "" }
    font.family: AppTheme.serifFamily
    font.italic: true
    font.pixelSize: Math.max(1, Math.round(fontSize))
    lineHeightMode: Text.FixedHeight
    lineHeight: AppTheme.lineStep(font, 1.2)
    color: AppColors.eink ? AppColors.text : (AppTheme.dark ? pal.light : pal.deep)
    elide: Text.ElideRight
    maximumLineCount: 1
}
