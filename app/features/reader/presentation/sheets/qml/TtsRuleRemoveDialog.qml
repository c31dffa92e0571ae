import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// Asks before a pronunciation rule is removed: "Remove rule?", the rule's pattern, a plain Cancel and a filled
// Remove (light red, black letters). Only Remove emits `confirmed`; Cancel and a click outside leave the list.
// Shared by the reader's rule sheet and the rules page of the settings.
Dialog {
    id: dialog
    property int ruleIndex: -1
    property string pattern
    property color backgroundColor: AppColors.surfaceRaised
    property color textColor: AppColors.text
    property color mutedColor: AppColors.textSecondary
    signal confirmed(int ruleIndex)

    function ask(index, rulePattern) {
        ruleIndex = index
        pattern = rulePattern
        open()
    }

    objectName: "ttsRuleRemoveDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(360, parent ? parent.width - 32 : 360)
    padding: 20
    topPadding: 8
    background: Rectangle { color: dialog.backgroundColor; radius: 16 }
    header: Text {
        textFormat: Text.PlainText
        padding: 20
        bottomPadding: 4
        text: AppLocalizations.of.tr("readerTtsRemoveRuleTitle")
        font.family: AppTheme.sansFamily
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: dialog.textColor
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: AppLocalizations.of.tr("readerTtsRemoveRuleBody", dialog.pattern)
        wrapMode: Text.Wrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        color: dialog.mutedColor
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 12
        spacing: 8
        // The letters are drawn here: the control style's own button text ignores the given colours.
        Button {
            objectName: "ttsRuleRemoveConfirm"
            text: AppLocalizations.of.tr("commonRemove")
            background: Rectangle { implicitWidth: 88; implicitHeight: 40; radius: 20; color: "#E57373" }
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "black"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                dialog.close()
                dialog.confirmed(dialog.ruleIndex)
            }
        }
        Button {
            objectName: "ttsRuleRemoveCancel"
            flat: true
            text: AppLocalizations.of.tr("commonCancel")
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                color: dialog.textColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.close()
        }
    }
}
