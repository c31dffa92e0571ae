import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles

// The circle menu: name, mode and size, the invitation link, the two switches and the rows the user's role
// allows. It only chooses: `chosen(key)` and the circle screen carries the key out.
Column {
    id: sheet
    property var menu: ({})
    signal chosen(string key)
    padding: 20
    spacing: 8

    function choose(key) {
        Sheets.close(sheet, key)
        chosen(key)
    }

    Text {
        text: sheet.menu.name || ""
        textFormat: Text.PlainText
        font { family: AppTheme.serifFamily; pixelSize: 22 }
        color: AppColors.text
    }
    Text {
        textFormat: Text.PlainText
        text: sheet.menu.modeLine || ""
        font: AppTheme.font(AppTheme.sansFamily, 12.5)
        color: AppColors.textSecondary
    }
    Rectangle {
        objectName: "menuInvite"
        visible: (sheet.menu.inviteLink || "") !== ""
        width: sheet.width - 40
        height: 52
        radius: 14
        color: AppColors.background
        border.color: AppColors.hairline
        Text {
            anchors { left: parent.left; leftMargin: 14; right: inviteButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: sheet.menu.inviteLink || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font { family: AppTheme.sansFamily; pixelSize: 13 }
            color: AppColors.textSecondary
        }
        CirclePillButton {
            id: inviteButton
            colors: AppColors
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: AppLocalizations.of.tr("circlesInvite")
            onClicked: sheet.choose("invite")
        }
    }
    SwitchRow {
        objectName: "menuShowBook"
        title: AppLocalizations.of.tr("circlesShowBook")
        subtitle: AppLocalizations.of.tr("lampsAskBody")
        checked: sheet.menu.showTitle === true
        onToggled: sheet.choose("showBook")
    }
    SwitchRow {
        objectName: "menuSparks"
        title: AppLocalizations.of.tr("circlesSparksSwitch")
        subtitle: AppLocalizations.of.tr("circlesSparksSwitchSub")
        checked: Circles.notifyOn
        onToggled: Circles.notifyOn = !Circles.notifyOn
    }
    MenuRow {
        objectName: "menuRequests"
        visible: sheet.menu.requests === true
        text: AppLocalizations.of.tr("circlesRequestsTitle")
        trailing: String(sheet.menu.requestCount || 0)
        trailingColor: (sheet.menu.requestCount || 0) > 0 ? AppColors.accent : AppColors.textMuted
        onClicked: sheet.choose("requests")
    }
    MenuRow { objectName: "menuEdit"; visible: sheet.menu.edit === true; text: AppLocalizations.of.tr("circlesEdit"); onClicked: sheet.choose("edit") }
    MenuRow { objectName: "menuLink"; visible: sheet.menu.link === true; text: AppLocalizations.of.tr("circlesMenuNewLink"); onClicked: sheet.choose("link") }
    MenuRow { objectName: "menuReport"; visible: sheet.menu.report === true; text: AppLocalizations.of.tr("circlesReportCircle"); onClicked: sheet.choose("report") }
    MenuRow { objectName: "menuLeave"; danger: true; text: AppLocalizations.of.tr("circlesLeave"); onClicked: sheet.choose("leave") }

    component SwitchRow: Item {
        id: switchRow
        property string title
        property string subtitle
        property bool checked
        signal toggled()
        width: sheet.width - 40
        height: Math.max(texts.height, toggle.height) + 12
        Column {
            id: texts
            anchors { left: parent.left; right: toggle.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; width: parent.width; text: switchRow.title; font { family: AppTheme.sansFamily; pixelSize: 15 } color: AppColors.text; wrapMode: Text.Wrap }
            Text { textFormat: Text.PlainText; width: parent.width; text: switchRow.subtitle; font { family: AppTheme.sansFamily; pixelSize: 13 } color: AppColors.textSecondary; wrapMode: Text.Wrap }
        }
        AppSwitch {
            id: toggle
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            checked: switchRow.checked
            Material.accent: AppColors.accent
            onToggled: { checked = Qt.binding(() => switchRow.checked); switchRow.toggled() }
        }
    }
    component MenuRow: AbstractButton {
        property bool danger: false
        property string trailing: ""
        property color trailingColor: AppColors.textMuted
        width: sheet.width - 40
        implicitHeight: visible ? 46 : 0
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Item {
            Text {
                textFormat: Text.PlainText
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                text: parent.parent.text
                font { family: AppTheme.sansFamily; pixelSize: 15 }
                color: parent.parent.danger ? "#C97B6B" : AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                text: parent.parent.trailing
                font { family: AppTheme.sansFamily; pixelSize: 13 }
                color: parent.parent.trailingColor
            }
        }
    }
}
