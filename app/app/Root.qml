import QtQuick
import QtQuick.Controls.Material
import Velmora.Theme

// The plain root of the window until the shell with its tabs arrives. It carries the theme to every control
// below it.
Rectangle {
    id: root
    color: AppColors.background
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.primary: AppColors.accent
    Material.background: AppColors.background
    Material.foreground: AppColors.text

    Label {
        anchors.centerIn: parent
        text: "Velmora"
        font.family: AppTheme.serifFamily
        font.pixelSize: 34
        color: AppColors.text
    }
}
