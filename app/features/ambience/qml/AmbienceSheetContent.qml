import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Reader.Sheets
import Velmora.Ambience

// The ambience sheet: a tab per bed (background music only while the catalogue offers any), each with its
// switch, volume, error and tracks. It only shows the controller's state and forwards the user's actions.
Item {
    id: content
    objectName: "ambienceSheet"
    width: parent ? parent.width : 420
    height: parent ? parent.height : 600

    // The arguments this sheet was opened with, kept once it is made: a sheet opened over it (the licence sheet)
    // puts its own in the singleton, which must not recolour this one.
    property var opening: null
    readonly property var args: opening || AmbienceSheets.pending
    readonly property bool readerPalette: args.readerPalette !== false
    readonly property string focusBed: args.focusBed || ""
    ReaderSettingsSheetModel { id: readerSheet }
    readonly property var c: readerPalette ? readerSheet.colors : AmbienceSheets.appPalette(AppColors)
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.bg

    AmbienceModel { id: ambience }
    readonly property var beds: ambience.musicShown ? ["ambient", "music"] : ["ambient"]
    Component.onCompleted: {
        opening = AmbienceSheets.pending
        strip.currentIndex = Math.max(0, content.beds.indexOf(content.focusBed))
        // The dialog is this content's surface, in the sheet's colours (its corners round, 20).
        const popup = Sheets.popupOf(content)
        if (popup)
            popup.backgroundColor = Qt.binding(() => content.c.bg)
    }


    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AmbienceSheetHeader {
            Layout.fillWidth: true
            c: content.c
            title: AppLocalizations.of.tr("ambienceTitle")
            hasAction: true
            onAction: AmbienceSheets.showAmbienceLicenseSheet(content, content.c)
            onDone: {
                const popup = Sheets.popupOf(content)
                if (popup)
                    popup.close()
            }
        }
        TabBar {
            id: strip
            objectName: "ambienceTabs"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            background: Rectangle { color: content.c.bg }
            Material.accent: content.c.accent
            Repeater {
                model: content.beds
                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "tab_" + modelData
                    height: 46
                    topPadding: 4
                    bottomPadding: 8
                    readonly property color tint: strip.currentIndex === index ? content.c.accent : content.c.textSecondary
                    contentItem: Column {
                        spacing: 2
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: modelData === "music" ? "music_note" : "eco"
                            size: 18
                            color: tint
                        }
                        Label {
                            textFormat: Text.PlainText
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData === "music" ? AppLocalizations.of.tr("ambienceMusicSection")
                                                        : AppLocalizations.of.tr("ambienceAmbientSection")
                            color: tint
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: strip.currentIndex
            Repeater {
                model: content.beds
                AmbienceBedTab {
                    required property string modelData
                    c: content.c
                    bed: modelData
                    model: ambience
                }
            }
        }
    }
}
