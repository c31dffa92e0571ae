import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Glossary

// Where a shared rule-pack link lands: it reads the pack, opens the import preview over this page for the
// novel the pack was made for (or the speech rules), and leaves when the sheet closes. A bad link, a pack from
// a newer version, an empty pack or a novel that is not in the library ends in one notice; nothing is written.
Rectangle {
    id: screen
    objectName: "rulePackLinkScreen"
    property var args: ({})
    property bool leaving: false
    // Set by the page host: false when a link started the program on this page.
    property bool canGoBack: false
    color: AppColors.background

    RulePackImportModel {
        id: pack
        onLinkFailed: message => {
            AppNotices.showText(message)
            screen.leave()
        }
        onLinkReady: {
            if (screen.leaving)
                return
            const popup = TermRuleSheets.showRulePackImport(screen, pack.kind, pack.novelKey, pack)
            popup.finished.connect(() => screen.leave())
        }
    }
    // Once the page is drawn.
    Timer {
        interval: 0
        running: true
        onTriggered: pack.openLink(screen.args && screen.args.payload ? screen.args.payload : "")
    }

    function leave() {
        if (screen.leaving)
            return
        screen.leaving = true
        if (screen.canGoBack)
            Navigation.back()
        else
            Navigation.go("/")
    }

    ToolButton {
        objectName: "rulePackLinkClose"
        x: 8; y: 8
        contentItem: AppIcon { name: "close"; size: 22; color: AppColors.textMuted }
        Accessible.name: AppLocalizations.of.tr("commonClose")
        onClicked: screen.leave()
    }

    Column {
        x: 40
        width: parent.width - 80
        y: (parent.height - height) / 2 * (1 - 0.45)
        spacing: 14
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56; height: 56; radius: 16
            color: Qt.alpha(AppColors.accent, 0.12)
            AppIcon { anchors.centerIn: parent; name: "playlist_add"; size: 28; color: AppColors.accent }
        }
        Label {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.of.tr("rulePackPostBadge")
            color: AppColors.text
            font: AppTheme.font(AppTheme.serifFamily, 26)
        }
        Label {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("rulePackLandingSubtitle")
            color: AppColors.textSecondary
            font: AppTheme.font(AppTheme.sansFamily, 14)
        }
    }
}
