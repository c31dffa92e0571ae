import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Ambience

// The credits of every track, ambient then music: its title, licence and author; a row opens its source page.
Item {
    id: content
    objectName: "ambienceLicenseSheet"
    width: parent ? parent.width : 420
    height: parent ? parent.height : 500
    // The colours it was opened with, kept once it is made (another sheet opened later changes the singleton's).
    property var opening: null
    readonly property var args: opening || AmbienceSheets.pending
    readonly property var c: args.colors || AmbienceSheets.appPalette(AppColors)
    Component.onCompleted: {
        opening = AmbienceSheets.pending
        // The dialog is this content's surface, in the sheet's colours (its corners round, 20).
        const popup = Sheets.popupOf(content)
        if (popup)
            popup.backgroundColor = Qt.binding(() => content.c.bg)
    }
    Material.foreground: c.text
    Material.accent: c.accent

    AmbienceModel { id: ambience }
    readonly property var rows: ambience.revision >= 0 ? ambience.licenses() : []

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        AmbienceSheetHeader {
            Layout.fillWidth: true
            c: content.c
            title: AppLocalizations.of.tr("ambienceLicenseSection")
            onDone: {
                const popup = Sheets.popupOf(content)
                if (popup)
                    popup.close()
            }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: card.height + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Rectangle {
                id: card
                x: 16
                width: parent.width - 32
                height: list.height
                radius: 16
                color: content.c.surface
                Column {
                    id: list
                    width: parent.width
                    Repeater {
                        model: content.rows
                        Column {
                            required property var modelData
                            required property int index
                            width: list.width
                            Rectangle {
                                visible: index > 0
                                x: 16
                                width: parent.width - 16
                                height: 1
                                color: content.c.divider
                            }
                            ItemDelegate {
                                width: parent.width
                                padding: 14
                                leftPadding: 16
                                background: Item {}
                                Accessible.name: modelData.title + ", " + modelData.line
                                contentItem: Column {
                                    spacing: 2
                                    Label {
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: modelData.title
                                        color: content.c.text
                                        font.pixelSize: 14
                                        font.weight: Font.Medium
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: modelData.line
                                        color: content.c.textSecondary
                                        font.pixelSize: 12
                                        elide: Text.ElideRight
                                    }
                                }
                                onClicked: ambience.openSource(modelData.url)
                            }
                        }
                    }
                }
            }
        }
    }
}
