import QtQuick
import QtQuick.Controls
import Velmora.Theme

// The small ring shown while a page of results loads.
Item {
    implicitWidth: 22
    implicitHeight: 22 + 56
    BusyIndicator {
        anchors.centerIn: parent
        width: 22
        height: 22
        running: true
        palette.dark: AppColors.accent
    }
}
