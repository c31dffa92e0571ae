import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.LampScreens

// The country for the lamp: "Automatic" (while nothing is typed) and every country, found by its name, its
// English name or its exact code. A tap closes with { code } ("" for automatic).
Column {
    id: picker
    property LampsScreenModel lamps
    property string current: ""
    property string query: ""
    readonly property var entries: lamps ? lamps.countryEntries(query) : []
    padding: 20
    spacing: 8
    // The picker takes 86 % of the most height its sheet may have; the list fills what the field leaves.
    readonly property real room: Math.round(Sheets.contentRoom(picker, picker.Window.window) * 0.86)
    // Typing starts the search at once: the field has the keys as soon as the picker opens.
    Component.onCompleted: search.forceActiveFocus()

    TextField {
        id: search
        objectName: "countrySearch"
        width: picker.width - 40
        placeholderText: AppLocalizations.of.tr("lampsCountrySearch")
        leftPadding: 36
        onTextChanged: picker.query = text
        background: Rectangle { radius: 14; color: LampsNight.surfaceRaised }
        AppIcon { x: 10; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 18; color: LampsNight.textSecondary }
    }
    ListView {
        id: list
        objectName: "countryList"
        width: picker.width - 40
        height: Math.max(200, picker.room - 2 * picker.padding - search.height - picker.spacing)
        clip: true
        model: picker.entries
        header: Item {
            width: list.width
            height: picker.query.trim() === "" ? 56 : 0
            visible: height > 0
            AppIcon { x: 4; anchors.verticalCenter: parent.verticalCenter; name: "public"; size: 20; color: LampsNight.textSecondary }
            Column {
                x: 40; anchors.verticalCenter: parent.verticalCenter
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsEffectsAuto"); font { family: AppTheme.sansFamily; pixelSize: 15 } color: LampsNight.text }
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("lampsCountryAutoSub"); font: AppTheme.font(AppTheme.sansFamily, 12.5); color: LampsNight.textSecondary }
            }
            AppIcon { visible: picker.current === ""; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; name: "check"; size: 20; color: LampsNight.accent }
            MouseArea { anchors.fill: parent; onClicked: Sheets.close(picker, { code: "" }) }
        }
        delegate: Item {
            required property var modelData
            width: list.width
            height: 46
            Text { textFormat: Text.PlainText; x: 4; anchors.verticalCenter: parent.verticalCenter; text: modelData.flag; font.pixelSize: 22; Accessible.ignored: true; color: LampsNight.text }
            Text { x: 40; width: parent.width - 72; anchors.verticalCenter: parent.verticalCenter; elide: Text.ElideRight; text: modelData.name; textFormat: Text.PlainText; font { family: AppTheme.sansFamily; pixelSize: 15 } color: LampsNight.text }
            AppIcon { visible: modelData.code === picker.current; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; name: "check"; size: 20; color: LampsNight.accent }
            MouseArea { anchors.fill: parent; onClicked: Sheets.close(picker, { code: modelData.code }) }
        }
    }
}
