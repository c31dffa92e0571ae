import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Ambience

// The pill in the root screen's bottom-right corner while a bed is on: what plays (opens the ambience sheet)
// and a stop button that switches both beds off. Hidden in a web novel's reader while speech is active there.
Item {
    id: pill
    objectName: "ambiencePill"
    // The route location; the root gives it.
    property string location
    AmbienceModel { id: ambience }
    readonly property bool shown: ambience.revision >= 0 && ambience.indicatorShown(location)
    visible: shown
    implicitWidth: shown ? body.width + 24 : 0
    implicitHeight: shown ? body.height + 12 : 0

    Rectangle {
        id: body
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: row.width + 24
        height: 36
        radius: height / 2
        color: AppColors.surfaceRaised
        border.width: 1
        border.color: AppColors.hairline
        Behavior on color { ColorAnimation { duration: 200 } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                AppIcon { name: "equalizer"; size: 16; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    textFormat: Text.PlainText
                    objectName: "ambiencePillText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 160)
                    text: ambience.indicatorText
                    color: AppColors.text
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                TapHandler { onTapped: AmbienceSheets.showAmbienceSheet(pill, "", false) }
                Accessible.role: Accessible.Button
                Accessible.name: ambience.indicatorText
            }
            AppIcon {
                objectName: "ambiencePillStop"
                name: "close"
                size: 16
                color: AppColors.textSecondary
                anchors.verticalCenter: parent.verticalCenter
                TapHandler { onTapped: ambience.stopAll() }
                Accessible.ignored: false
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("ttsControlStop")
            }
        }
    }
}
