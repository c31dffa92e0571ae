import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Components

// The chip that says the page shows a translation, how far a running one has come, and the way back to the
// original text. While the first translated text is awaited it shows its progress only and takes no tap.
Rectangle {
    id: chip
    objectName: "translationChip"
    // { label, engine, awaiting, arriving, hasProgress, done, total } (the screen's translationChip)
    property var inputs: ({})
    property var colors: ({})
    signal tapped()
    readonly property bool awaiting: inputs.awaiting === true
    function alpha(c, a) { return c ? Qt.rgba(c.r, c.g, c.b, a) : "transparent" }
    width: row.implicitWidth + 24
    height: row.implicitHeight + 14
    radius: height / 2
    color: colors.surface || "white"
    border.width: 0.5
    border.color: alpha(colors.accent, 0.35)
    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        // A thin ring: the toolkit's busy indicator draws a 4 px stroke, which fills a 10 px mark.
        AccentSpinner {
            objectName: "translationChipProgress"
            visible: chip.inputs.hasProgress === true
            width: 10; height: 10
            strokeWidth: 1.5
            color: chip.colors.accent || "black"
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            visible: chip.inputs.hasProgress !== true
            name: chip.inputs.engine === true ? "translate" : "auto_awesome"
            size: 12
            color: chip.colors.accent || "black"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "translationChipLabel"
            textFormat: Text.PlainText
            text: chip.inputs.label || ""
            font.family: "Inter"
            font.pixelSize: 11
            font.weight: Font.Medium
            color: chip.alpha(chip.colors.text, 0.85)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "translationChipOriginal"
            visible: !chip.awaiting
            leftPadding: 2 // 8 px after the label, with the row's 6
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("aiViewOriginal")
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: chip.colors.accent || "black"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    TapHandler {
        enabled: !chip.awaiting
        onTapped: chip.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: (inputs.label || "") + (awaiting ? "" : ", " + AppLocalizations.of.tr("aiViewOriginal"))
}
