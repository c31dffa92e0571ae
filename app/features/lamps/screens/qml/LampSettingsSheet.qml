import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.LampScreens

// "Your lamp": the country, its province or city (when the country has a region map), the book of the day and whether its title shows on the nightstand. Each change is
// stored at once; once today's lamp is lit it is also sent, so the lamp moves or changes its title. While a
// change is being sent the rows are disabled.
Column {
    id: sheet
    // The model of the screen that opened the sheet, which keeps the day it was opened on.
    property LampsScreenModel lamps
    // The sheet is about the current day: left open over midnight, it shows and changes the new day's lamp and
    // book. What the service accepts still reaches the screen underneath.
    LampsScreenModel {
        id: today
        objectName: "lampSettingsToday"
        followsToday: true
        opener: sheet.lamps
    }
    readonly property var s: today.settings
    readonly property bool busy: today.busy
    padding: 20
    spacing: 6

    Item {
        width: sheet.width - 40
        height: 36
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: AppLocalizations.of.tr("lampsSettingsTitle"); font { family: AppTheme.serifFamily; pixelSize: 24 } color: LampsNight.text }
        StyledBusyIndicator { anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16; visible: sheet.busy; running: visible }
    }
    component SettingsRow: Item {
        id: row
        property string label
        property string value
        property bool italic: false
        property bool tappable: true
        signal tapped()
        width: sheet.width - 40
        height: Math.max(52, texts.height + 16)
        opacity: sheet.busy ? 0.5 : 1
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28
            spacing: 2
            Text { textFormat: Text.PlainText; text: row.label; font { family: AppTheme.sansFamily; pixelSize: 15 } color: LampsNight.text }
            Text { objectName: "lampRowValue"; width: parent.width; text: row.value; textFormat: Text.PlainText; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight; font: row.italic ? Qt.font({ family: AppTheme.serifFamily, italic: true, pixelSize: 16 }) : AppTheme.font(AppTheme.sansFamily, 13.5); color: LampsNight.textSecondary }
        }
        AppIcon { visible: row.tappable; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 20; color: LampsNight.textMuted }
        MouseArea { anchors.fill: parent; enabled: row.tappable && !sheet.busy; cursorShape: Qt.PointingHandCursor; onClicked: row.tapped() }
    }
    SettingsRow {
        objectName: "settingsCountry"
        label: AppLocalizations.of.tr("lampsSettingsCountry")
        value: sheet.s.countryValue || ""
        tappable: today.worldLoaded
        onTapped: {
            const picker = Sheets.showAdaptiveSheet(sheet, countryPicker, { colors: LampsNight, isScrollControlled: true })
            picker.finished.connect(pick => { if (pick !== null && pick !== undefined) today.pickCountry(pick.code) })
        }
    }
    SettingsRow {
        objectName: "settingsRegion"
        visible: sheet.s.regions === true
        label: AppLocalizations.of.tr("lampsSettingsRegion")
        value: sheet.s.regionValue || ""
        onTapped: {
            const picker = Sheets.showAdaptiveSheet(sheet, regionPicker, { colors: LampsNight, isScrollControlled: true })
            picker.finished.connect(pick => { if (pick !== null && pick !== undefined) today.pickRegion(pick.id) })
        }
    }
    SettingsRow {
        objectName: "settingsBook"
        label: AppLocalizations.of.tr("lampsSettingsBook")
        value: (sheet.s.bookValue || "") !== "" ? sheet.s.bookValue : AppLocalizations.of.tr("lampsBookNone")
        italic: (sheet.s.bookValue || "") !== ""
        tappable: (sheet.s.bookValue || "") !== ""
        onTapped: {
            if ((sheet.s.titles || []).length === 0) return
            const picker = Sheets.showAdaptiveSheet(sheet, bookPicker, { colors: LampsNight, isScrollControlled: true })
            picker.finished.connect(title => { if (title) today.pickBook(title) })
        }
    }
    Item {
        width: sheet.width - 40
        height: Math.max(60, shareTexts.height + 16)
        Column {
            id: shareTexts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - shareSwitch.width - 8
            spacing: 2
            Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: AppLocalizations.of.tr("lampsShareBookSwitch"); font { family: AppTheme.sansFamily; pixelSize: 15 } color: LampsNight.text }
            Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.Wrap; text: AppLocalizations.of.tr("lampsAskBody"); font { family: AppTheme.sansFamily; pixelSize: 13 } color: LampsNight.textSecondary }
        }
        AppSwitch {
            id: shareSwitch
            objectName: "settingsShare"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            enabled: !sheet.busy
            checked: sheet.s.share === true
            colors: LampsNight
            onToggled: today.setShare(checked)
        }
    }

    Component {
        id: countryPicker
        LampCountryPicker { lamps: today; current: sheet.s.country || "" }
    }
    Component {
        id: regionPicker
        LampRegionPicker { lamps: today }
    }
    Component {
        id: bookPicker
        LampBookPicker { titles: sheet.s.titles || []; current: sheet.s.bookValue || "" }
    }
}
