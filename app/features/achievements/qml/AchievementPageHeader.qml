import QtQuick
import QtQuick.Controls
import Velmora.Components
import Velmora.L10n
import Velmora.Theme

// The 52-high title bar of an achievement page: back, the serif title and a hairline below.
Rectangle {
    id: header
    property string title
    signal backRequested()
    implicitHeight: 52
    color: AppColors.background
    ToolButton {
        id: back
        objectName: "achievementBack"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        contentItem: AppIcon { name: "arrow_back"; size: 22; color: AppColors.text }
        Accessible.name: AppLocalizations.of.tr("commonBack")
        onClicked: header.backRequested()
    }
    Text {
        textFormat: Text.PlainText
        anchors.left: back.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        elide: Text.ElideRight
        font: AppTheme.font(AppTheme.serifFamily, 20, 500)
        color: AppColors.text
        Accessible.role: Accessible.Heading
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
}
