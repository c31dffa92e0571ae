import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Books

// The random pick over the whole window: one listed book drawn at random, its cover, title, author, synopsis and
// progress, with its action (read or listen), another draw, and close. Tapping the cover or title opens its page.
Popup {
    id: pick
    required property BooksTabController controller
    property var item: ({})

    function start() {
        const next = controller.pickRandom()
        if (next.key === undefined)
            return
        item = next
        open()
    }
    function another() {
        const next = controller.pickRandom()
        if (next.key !== undefined)
            item = next
    }

    parent: Overlay.overlay
    // Below the window's caption strip, which stays above every page.
    x: 0; y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    dim: false
    padding: 0
    background: Rectangle { color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.97) }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: UiSwitches.animationsDisabled ? 0 : 240 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: UiSwitches.animationsDisabled ? 0 : 320 } }

    contentItem: Item {
        Rectangle {
            x: pick.width - 12 - 36
            y: 12
            width: 36; height: 36; radius: 18
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.08)
            AppIcon { anchors.centerIn: parent; name: "close"; size: 18; color: AppColors.textSecondary }
            TapHandler { onTapped: pick.close() }
            Accessible.role: Accessible.Button
            Accessible.name: qsTranslate("QPlatformTheme", "Close")
        }
        Column {
            anchors.centerIn: parent
            width: Math.min(420, pick.width - 56)
            spacing: 10
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: AppLocalizations.of.tr("shelfPickEyebrow").toUpperCase()
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                font.letterSpacing: 1.4
                color: AppColors.accent
            }
            Rectangle {
                objectName: "bookPickHero"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(180, pick.height * 0.25)
                height: width * 1.5
                radius: 8
                clip: true
                color: AppColors.surfaceRaised
                NovelCoverImage {
                    anchors.fill: parent
                    coverUrl: pick.item.coverUrl || ""
                    localPath: pick.item.coverPath || ""
                    title: pick.item.title || ""
                    author: pick.item.author || ""
                    cacheWidth: 300
                }
                TapHandler { onTapped: { pick.close(); pick.controller.openDetail(pick.item.key) } }
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.of.tr("shelfPickOpenSemantics", pick.item.title || "")
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pick.item.title || ""
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: AppTheme.serifFamily
                font.pixelSize: 24
                color: AppColors.text
                TapHandler { onTapped: { pick.close(); pick.controller.openDetail(pick.item.key) } }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: text.length > 0
                text: pick.item.author || ""
                elide: Text.ElideRight
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pick.item.progressLine || ""
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                color: AppColors.textMuted
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: text.length > 0
                text: pick.item.synopsis || ""
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: 13
                color: AppColors.textSecondary
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Button {
                    font.capitalization: Font.MixedCase
                    objectName: "bookPickAct"
                    highlighted: true
                    text: pick.item.actionLabel || ""
                    onClicked: { const key = pick.item.key; pick.close(); pick.controller.actOnPick(key) }
                }
                Button {
                    font.capitalization: Font.MixedCase
                    flat: true
                    text: AppLocalizations.of.tr("shelfPickAnother")
                    onClicked: pick.another()
                }
            }
        }
    }
}
