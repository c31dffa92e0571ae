import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.L10n

// The head of a dock panel: an upper-case eyebrow over a serif title, with an optional back button.
Item {
    id: root
    property string eyebrow
    property string title
    property bool hasBack: false
    property string backTooltip: AppLocalizations.of.tr("commonBack")
    signal back()
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(column.implicitHeight, hasBack ? 40 : 0)

    Row {
        x: 8
        width: root.width - 16
        spacing: 10
        HeaderIconButton {
            visible: root.hasBack
            icon: "arrow_back"
            color: AppColors.text
            tooltip: root.backTooltip
            anchors.verticalCenter: parent.verticalCenter
            onTapped: root.back()
            Rectangle {
                z: -1
                anchors.fill: parent
                radius: width / 2
                color: AppColors.surfaceRaised
                border.width: 0.5
                border.color: AppColors.hairline
            }
        }
        Column {
            id: column
            width: parent.width - (root.hasBack ? 50 : 0)
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: root.eyebrow.toUpperCase()
                font: AppTheme.font(AppTheme.monoFamily, 10, 400, AppTheme.tracking(1.2, text))
                color: AppColors.textSecondary
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.title
                font: AppTheme.font(AppTheme.serifFamily, 24, 400, AppTheme.tracking(-0.4, text))
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.15)
                color: AppColors.text
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }
}
