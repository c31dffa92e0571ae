import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n

// The sheet of another member: the lamp and line, the four answers to a lit lamp or the spark, hide, block and
// report, and for an owner or mod with power over the member the moderation rows. It only chooses: the key
// goes to the circle screen's model, which carries it out and reloads.
Column {
    id: sheet
    property var screenModel
    property string userId
    readonly property var offer: screenModel ? screenModel.memberOffer(userId) : ({})
    signal blockRequested(string userId, string nickname)
    signal reportRequested(string lineId)
    padding: 20
    spacing: 10

    function choose(key) {
        Sheets.close(sheet, key)
        if (key === "block")
            blockRequested(offer.userId, offer.nickname)
        else if (key === "report")
            reportRequested(offer.lineId)
        else
            screenModel.memberAction(offer.userId, key)
    }

    Row {
        spacing: 12
        // The member's lamp is drawn in full, glow and flame, also in e-ink mode.
        MiniLamp { objectName: "memberSheetLamp"; night: true; size: 40; eink: false; lit: sheet.offer.lit === true; ember: sheet.offer.sparked === true }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: sheet.offer.nickname || ""
                textFormat: Text.PlainText
                font { family: AppTheme.sansFamily; pixelSize: 16; weight: Font.Medium }
                color: LampsNight.text
            }
            Text {
                text: sheet.offer.meta || ""
                textFormat: Text.PlainText
                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                color: LampsNight.textSecondary
            }
        }
    }
    Text {
        width: sheet.width - 40
        visible: (sheet.offer.line || "") !== ""
        text: "“" + (sheet.offer.line || "") + "”"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font { family: AppTheme.serifFamily; italic: true; pixelSize: 19 }
        color: LampsNight.text
    }
    Text {
        width: sheet.width - 40
        visible: (sheet.offer.title || "") !== ""
        text: sheet.offer.title || ""
        textFormat: Text.PlainText
        font: AppTheme.font(AppTheme.sansFamily, 12.5)
        color: LampsNight.textSecondary
    }
    GridLayout {
        objectName: "memberWords"
        width: sheet.width - 40
        visible: (sheet.offer.words || []).length > 0
        columns: 2
        rowSpacing: 8
        columnSpacing: 8
        Repeater {
            model: sheet.offer.words || []
            delegate: AbstractButton {
                required property var modelData
                objectName: "word_" + modelData.wire
                Layout.fillWidth: true
                // Cells stand 3.4 times as wide as they are high.
                Layout.preferredHeight: Math.round((sheet.width - 40 - 8) / 2 / 3.4)
                text: modelData.label
                Accessible.role: Accessible.Button
                Accessible.name: text
                background: Rectangle {
                    radius: 14
                    color: parent.modelData.mine ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.12) : "transparent"
                    border.color: Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, parent.modelData.mine ? 0.9 : 0.35)
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: parent.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font { family: AppTheme.serifFamily; pixelSize: 17 }
                    color: LampsNight.accent
                }
                onClicked: sheet.choose(modelData.mine ? "unreact" : "word:" + modelData.wire)
            }
        }
    }
    CirclePillButton {
        objectName: "memberSpark"
        visible: sheet.offer.spark === true
        width: sheet.width - 40
        minHeight: 48
        text: AppLocalizations.of.tr("circlesPassSpark")
        onClicked: sheet.choose("spark")
    }
    Rectangle { width: sheet.width - 40; height: 0.5; antialiasing: true; color: LampsNight.hairline }
    // Centred: as wide as its buttons when they fit on one line, else the full width, wrapping.
    Item {
        width: sheet.width - 40
        height: quiet.height
        Flow {
            id: quiet
            readonly property real oneLine: (hideButton.visible ? hideButton.implicitWidth + spacing : 0) + blockButton.implicitWidth
                                            + (reportButton.visible ? reportButton.implicitWidth + spacing : 0)
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, oneLine)
            spacing: 4
            QuietButton { id: hideButton; visible: sheet.offer.hide === true; objectName: "memberHide"; text: AppLocalizations.of.tr("circlesLineHide"); onClicked: sheet.choose("hide") }
            QuietButton { id: blockButton; objectName: "memberBlock"; text: sheet.offer.blockLabel || ""; onClicked: sheet.choose("block") }
            QuietButton { id: reportButton; visible: sheet.offer.report === true; objectName: "memberReport"; danger: true; text: AppLocalizations.of.tr("circlesLineMenuReport"); onClicked: sheet.choose("report") }
        }
    }
    Column {
        objectName: "memberMod"
        visible: sheet.offer.mod === true
        width: sheet.width - 40
        Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: LampsNight.hairline }
        Text {
            textFormat: Text.PlainText
            topPadding: 12
            bottomPadding: 4
            text: AppLocalizations.of.tr("circlesModHeader").toUpperCase()
            font { family: AppTheme.sansFamily; pixelSize: 11; letterSpacing: AppTheme.tracking(1.3, text) }
            color: LampsNight.textMuted
        }
        ModItem { visible: sheet.offer.removeLine === true; objectName: "memberRemoveLine"; text: AppLocalizations.of.tr("circlesRemoveLine"); onClicked: sheet.choose("removeLine") }
        ModItem { visible: sheet.offer.role === true; objectName: "memberRole"; text: sheet.offer.roleLabel || ""; onClicked: sheet.choose("role") }
        ModItem { objectName: "memberRemove"; text: AppLocalizations.of.tr("circlesRemoveMember"); onClicked: sheet.choose("remove") }
        ModItem { objectName: "memberBan"; danger: true; text: AppLocalizations.of.tr("circlesBanMember"); onClicked: sheet.choose("ban") }
    }

    component QuietButton: AbstractButton {
        property bool danger: false
        implicitHeight: 40
        implicitWidth: quietLabel.implicitWidth + 20
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Text {
            id: quietLabel
            text: parent.text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            font { family: AppTheme.sansFamily; pixelSize: 13 }
            color: parent.danger ? "#C97B6B" : LampsNight.textSecondary
        }
    }
    component ModItem: AbstractButton {
        property bool danger: false
        width: parent ? parent.width : 0
        implicitHeight: visible ? 40 : 0
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Text {
            textFormat: Text.PlainText
            text: parent.text
            verticalAlignment: Text.AlignVCenter
            font: AppTheme.font(AppTheme.sansFamily, 14.5)
            color: parent.danger ? "#C97B6B" : LampsNight.text
        }
    }
}
