import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// A cast member's round avatar: the portrait when there is one, else the name's first letter (a question mark
// for the unnamed speakers).
Item {
    id: avatar
    property real radius: 20
    property string name
    property string initial
    property bool unnamed: false
    property url portraitUrl
    width: radius * 2
    height: radius * 2

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: avatar.unnamed ? AppColors.surfaceRaised : AppColors.accentDim
        visible: !portrait.visible
        AppIcon {
            anchors.centerIn: parent
            visible: avatar.unnamed
            name: "help_outline"
            size: avatar.radius
            color: AppColors.textMuted
        }
        Text {
            anchors.centerIn: parent
            visible: !avatar.unnamed
            text: avatar.initial
            textFormat: Text.PlainText
            font.pixelSize: avatar.radius * 0.8
            font.bold: true
            color: AppColors.text
        }
    }
    RoundedImage {
        id: portrait
        anchors.fill: parent
        radius: avatar.radius
        visible: avatar.portraitUrl.toString() !== "" && ready
        source: avatar.unnamed ? "" : avatar.portraitUrl
        Accessible.role: Accessible.Graphic
        Accessible.name: AppLocalizations.of.tr("ttsCastPictureSemantics", avatar.name)
    }
}
