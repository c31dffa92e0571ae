import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The shelf pick's result over the whole window: the picked cover lifted to its hero place, its title, author,
// progress and synopsis, and the choices to read it or pick another. `controller` chooses the picks.
Popup {
    id: pick
    property LibraryShelfController controller: null
    property var item: ({})
    readonly property var stage: controller ? controller.pickStage(width, height, 0, 0) : ({ x: 0, y: 0, width: 0, height: 0, scale: 1 })
    readonly property real s: stage.scale
    signal read(string key)
    signal opened2(string key)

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

    // A new pick; with fewer than two items nothing opens.
    function pickAnother() {
        const next = controller ? controller.pickRandom() : ({})
        if (next.key === undefined)
            return false
        item = next
        return true
    }
    function start() {
        if (pickAnother())
            open()
    }

    contentItem: Item {
        Rectangle {
            // close
            x: pick.width - 12 - 36
            y: 8
            width: 36; height: 36; radius: 18
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.08)
            AppIcon { anchors.centerIn: parent; name: "close"; size: 18; color: AppColors.textSecondary }
            TapHandler { onTapped: pick.close() }
            Accessible.role: Accessible.Button
        }
        Rectangle {
            objectName: "shelfPickHero"
            x: pick.stage.x
            y: pick.stage.y
            width: pick.stage.width
            height: pick.stage.height
            radius: 8
            clip: true
            color: AppColors.surfaceRaised
            NovelCoverImage {
                anchors.fill: parent
                coverUrl: pick.item.coverUrl || ""
                cdnCoverUrl: pick.item.cdnCoverUrl || ""
                title: pick.item.title || ""
                author: pick.item.author || ""
            }
            TapHandler { onTapped: { pick.close(); pick.opened2(pick.item.key) } }
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("shelfPickOpenSemantics", pick.item.title || "")
        }
        Column {
            x: Math.max(28, (pick.width - width) / 2)
            y: pick.stage.y + pick.stage.height + 20
            width: Math.min(420, pick.width - 56)
            spacing: 8 * pick.s
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: AppLocalizations.of.tr("shelfPickEyebrow").toUpperCase()
                font.family: AppTheme.monoFamily; font.pixelSize: 10 * pick.s; font.letterSpacing: 1.4
                color: AppColors.accentText
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                text: pick.item.title || ""
                font.family: AppTheme.serifFamily; font.pixelSize: 24 * pick.s
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: pick.item.author || ""
                font.pixelSize: 13 * pick.s
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: pick.item.progressLine || ""
                font.family: AppTheme.monoFamily; font.pixelSize: 11 * pick.s
                color: AppColors.textMuted
            }
            Row {
                width: parent.width
                spacing: 8
                AbstractButton {
                    objectName: "shelfPickRead"
                    width: parent.width - 8 - anotherButton.width
                    height: 44 * pick.s
                    onClicked: { pick.close(); pick.read(pick.item.key) }
                    background: Rectangle { radius: height / 2; color: AppColors.accent }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: pick.item.actionLabel || ""
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 14 * pick.s; font.weight: Font.Medium
                        color: "#1A1714"
                    }
                }
                AbstractButton {
                    id: anotherButton
                    objectName: "shelfPickAnother"
                    width: anotherRow.implicitWidth + 32
                    height: 44 * pick.s
                    onClicked: pick.pickAnother()
                    background: Rectangle { radius: height / 2; color: AppColors.surfaceRaised }
                    contentItem: Item {
                        Row {
                            id: anotherRow
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon { name: "casino"; size: 16; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: AppLocalizations.of.tr("shelfPickAnother")
                                font.pixelSize: 14 * pick.s
                                color: AppColors.text
                            }
                        }
                    }
                }
            }
        }
    }
}
