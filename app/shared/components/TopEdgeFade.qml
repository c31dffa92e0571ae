import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The fade under the top edge of scrolling pages: background to transparent (stops 0.55 and 1.0); in e-ink a
// solid band as high as the top inset.
Rectangle {
    id: root
    property real topInset: 0
    width: parent ? parent.width : 0
    height: AppColors.eink ? topInset : topInset + 20
    enabled: false
    gradient: Gradient {
        GradientStop { position: 0.55; color: AppColors.background }
        GradientStop {
            position: 1.0
            color: AppColors.eink ? AppColors.background
                                  : Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0)
        }
    }
}
