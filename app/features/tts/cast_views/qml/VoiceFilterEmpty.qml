import QtQuick
import Velmora.Theme
import Velmora.L10n

// "No voices match": what a voice list shows when its filter leaves no voice.
Item {
    id: empty
    objectName: "voiceFilterEmpty"
    implicitWidth: label.implicitWidth + 48
    implicitHeight: label.implicitHeight + 48
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.max(0, empty.width - 48)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: AppLocalizations.of.tr("ttsVoiceFilterNoResults")
        font.pixelSize: 14
        color: AppTheme.scheme.onSurfaceVariant
    }
}
