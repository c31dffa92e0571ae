import QtQuick
import Velmora.Theme
import Velmora.Lamps

// The small lamp that stands for a reader or a state: lit, unlit, or unlit with an ember at the wick. `night`
// colours it for the night screens; elsewhere it follows the application's theme. It is left out of the
// accessibility tree: the control around it says what it means.
Item {
    id: lamp
    property bool lit: false
    property bool ember: false
    property real size: 24
    property bool night: false
    property bool eink: night ? LampsNight.eink : AppColors.eink
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    MiniLampPainter {
        width: lamp.size
        height: lamp.size
        anchors.centerIn: parent
        lit: lamp.lit
        ember: lamp.ember
        eink: lamp.eink
        backgroundColor: lamp.night ? LampsNight.background : AppColors.background
        surfaceColor: lamp.night ? LampsNight.surface : AppColors.surface
        textColor: lamp.night ? LampsNight.text : AppColors.text
        accentColor: lamp.night ? LampsNight.accent : AppColors.accent
    }
}
