import QtQuick
import Velmora.Theme
import Velmora.Onboarding

// A source's pill on a scene: lit by `lit` (0..1), with a growing ring while a new one glows.
Item {
    id: root
    property string label
    property real lit: 0
    property real glowSpread: 0
    property real glowOpacity: 0
    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }
    implicitWidth: text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 10
    width: implicitWidth
    height: implicitHeight
    Rectangle { // the glow ring
        visible: root.glowOpacity > 0
        anchors.centerIn: parent
        width: parent.width + 2 * root.glowSpread
        height: parent.height + 2 * root.glowSpread
        radius: height / 2
        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, root.glowOpacity)
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.mix(Qt.rgba(AppColors.accentDim.r, AppColors.accentDim.g, AppColors.accentDim.b, 0), AppColors.accentDim, root.lit)
        border.width: 0.8
        border.color: root.mix(AppColors.border, AppColors.accent, root.lit)
    }
    Text {
        textFormat: Text.PlainText
        id: text
        anchors.centerIn: parent
        text: root.label
        color: root.mix(AppColors.textMuted, AppColors.text, root.lit)
        font.family: AppTheme.sansFamily
        font.pixelSize: 11
    }
}
