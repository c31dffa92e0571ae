import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n

// A sheet's title row (under the sheet's own handle): an optional information button, the title centred, and
// "Done".
ColumnLayout {
    id: header
    property var c
    property string title
    property bool hasAction: false
    signal action()
    signal done()
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Item {
            Layout.preferredWidth: 64
            Layout.preferredHeight: 40
            ToolButton {
                objectName: "licenseButton"
                visible: header.hasAction
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "info_outline"; size: 22; color: header.c.textSecondary }
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.of.tr("ambienceLicenseSection")
                Accessible.name: AppLocalizations.of.tr("ambienceLicenseSection")
                onClicked: header.action()
            }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: header.title
            color: header.c.text
            font.pixelSize: 17
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Button {
            objectName: "doneButton"
            Layout.preferredWidth: 64
            flat: true
            text: AppLocalizations.of.tr("commonDone")
            // As the catalogue writes it, not in the control style's capitals.
            font.capitalization: Font.MixedCase
            Material.foreground: header.c.accent
            onClicked: header.done()
        }
    }
}
