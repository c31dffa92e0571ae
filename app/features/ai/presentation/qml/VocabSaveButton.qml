import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// Save a word (or a short phrase) to the vocabulary, or remove it once saved: a bookmark and "Save" or a
// filled bookmark and "Saved", in the accent while it can be used, muted while not.
Rectangle {
    id: button
    // The sheet's colours (accent, surface, border, textTertiary).
    property var c
    property bool saved
    property bool active: true
    // How strongly the saved state is marked: the accent's share of the fill, and whether the border takes it.
    property real savedFill: 0.16
    property bool savedBorder: true
    signal toggled()
    opacity: active ? 1 : 0.6
    implicitWidth: saveRow.implicitWidth + 24
    implicitHeight: 40
    radius: 12
    color: saved ? Qt.alpha(c.accent, savedFill) : c.surface
    border.color: saved && savedBorder ? Qt.alpha(c.accent, 0.6) : c.border
    Row {
        id: saveRow
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            name: button.saved ? "bookmark" : "bookmark_add"
            size: 20
            color: button.active ? button.c.accent : button.c.textTertiary
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            textFormat: Text.PlainText
            text: button.saved ? AppLocalizations.of.tr("readerDictSaved") : AppLocalizations.of.tr("commonSave")
            color: button.active ? button.c.accent : button.c.textTertiary
            font: AppTheme.font(AppTheme.sansFamily, 14, 600)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    ToolTip.visible: saveMouse.containsMouse
    ToolTip.delay: 600
    ToolTip.text: saved ? AppLocalizations.of.tr("readerDictRemoveFromVocabulary")
                        : AppLocalizations.of.tr("readerDictSaveToVocabulary")
    Accessible.role: Accessible.Button
    Accessible.name: ToolTip.text
    Accessible.onPressAction: if (active) button.toggled()
    MouseArea {
        id: saveMouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.active
        cursorShape: Qt.PointingHandCursor
        onClicked: button.toggled()
    }
}
