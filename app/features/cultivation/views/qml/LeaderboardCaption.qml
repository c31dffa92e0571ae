import QtQuick
import Velmora.Theme

Item {
    id: caption
    property string leading
    property string trailing
    implicitHeight: leftText.implicitHeight
    Text {
        textFormat: Text.PlainText
        id: leftText
        width: parent.width - rightText.implicitWidth - 12
        text: caption.leading
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.letterSpacing: AppTheme.tracking(1, text)
        color: AppColors.textSecondary
    }
    Text {
        textFormat: Text.PlainText
        id: rightText
        anchors.right: parent.right
        text: caption.trailing
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.letterSpacing: AppTheme.tracking(1, text)
        color: AppColors.textSecondary
    }
}
