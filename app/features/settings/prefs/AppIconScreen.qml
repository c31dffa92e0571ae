import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Prefs

// "/settings/app-icon": the launcher icon in use and the nine choices. The appearance page offers it only where
// the platform can switch icons; here a tap changes nothing.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("appIconTitle")
    path: "/settings/app-icon"

    AppIconPage { id: icons }

    component IconImage: Rectangle {
        property string iconId
        property real size: 60
        width: size
        height: size
        radius: size * 0.2237
        color: AppColors.accentDim
        Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "V"; font.family: AppTheme.serifFamily; font.pixelSize: parent.size * 0.5; color: AppColors.accent }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 32 + screen.contentPadding
        clip: true
        Column {
            id: column
            width: parent.width
            topPadding: 16
            spacing: 8
            // The icon in use; a change cross-fades unless the platform asks for no animations.
            Item {
                objectName: "appIconHero"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 104
                height: 104
                property string shownId: icons.currentId
                onShownIdChanged: {
                    previous.iconId = current.iconId
                    current.iconId = shownId
                    fade.restart()
                    if (UiSwitches.animationsDisabled)
                        fade.complete()
                }
                IconImage { id: previous; size: 104; opacity: 1 - current.opacity }
                IconImage { id: current; size: 104; iconId: icons.currentId }
                NumberAnimation { id: fade; target: current; property: "opacity"; from: 0; to: 1; duration: 200 }
            }
            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: icons.currentLabel; font.family: AppTheme.serifFamily; font.italic: true; font.pixelSize: 24; color: AppColors.text }
            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: AppLocalizations.of.tr("appIconOnHomeScreen"); font.pixelSize: 13; color: AppColors.textMuted }
            Item { width: 1; height: 8 }
            Grid {
                x: 16
                width: parent.width - 32
                columns: 3
                spacing: 12
                Repeater {
                    model: icons.options
                    Rectangle {
                        id: tile
                        required property var modelData
                        width: (parent.width - 24) / 3
                        height: width / 0.92
                        radius: 16
                        color: modelData.inUse ? AppColors.accentDim : AppColors.surfaceRaised
                        border.width: modelData.inUse ? 1.5 : 0.5
                        border.color: modelData.inUse ? AppColors.accent : AppColors.hairline
                        Behavior on color { ColorAnimation { duration: 200 } }
                        Behavior on border.color { ColorAnimation { duration: 200 } }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.inUse ? AppLocalizations.of.tr("appIconInUseSemantics", modelData.label) : modelData.label
                        Accessible.checkable: true
                        Accessible.checked: modelData.inUse
                        Column {
                            anchors.centerIn: parent
                            spacing: 8
                            IconImage { anchors.horizontalCenter: parent.horizontalCenter; iconId: modelData.id }
                            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; width: Math.min(implicitWidth, tile.width - 16); elide: Text.ElideRight; text: modelData.label; font.pixelSize: 12; font.weight: modelData.inUse ? Font.DemiBold : Font.Normal; color: modelData.inUse ? AppColors.accentText : AppColors.textSecondary }
                        }
                        TapHandler { onTapped: icons.pick(modelData.id) }
                    }
                }
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "appIconNote"
                textFormat: Text.PlainText
                x: 16
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("appIconNoteIos")
                font.pixelSize: 12
                // 1.5 times the type size as a fixed step, not 1.5 times the font's line spacing.
                lineHeightMode: Text.FixedHeight
                lineHeight: 12 * 1.5
                color: AppColors.textMuted
            }
        }
    }
}
