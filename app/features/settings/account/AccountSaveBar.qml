import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Qt5Compat.GraphicalEffects

// The bar pinned under an account view while the profile has unsaved changes: "Unsaved changes", Revert and
// Save changes ("Saving" with a spinner while the save runs). It slides up from below when shown.
Rectangle {
    id: bar
    objectName: "saveBar"
    property bool shown: false
    property bool saving: false
    // Kept clear of the floating dock.
    property real bottomInset: 0
    signal save()
    signal revert()
    width: parent ? parent.width : 0
    height: 68
    color: AppColors.background
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: bottomInset
    opacity: shown ? 1 : 0
    enabled: shown
    visible: opacity > 0
    transform: Translate { y: bar.shown ? 0 : bar.height * 1.2; Behavior on y { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } } }
    Behavior on opacity { NumberAnimation { duration: 220 } }

    // The bar lies over the page: a press on it, on a button or between them, is the bar's and never reaches
    // what scrolls beneath.
    MouseArea { anchors.fill: parent; hoverEnabled: true }
    // The soundscape's pill stands above the bar while it shows, not over Save changes.
    FloatingClearanceArea { active: bar.shown }
    // The shadow it casts upwards over the page (drawn beneath the bar's own fill).
    RectangularGlow {
        objectName: "saveBarShadow"
        z: -1
        visible: !AppColors.eink
        y: -4
        width: parent.width
        height: 12
        glowRadius: 8
        spread: 0
        color: Qt.rgba(0, 0, 0, AppColors.dark ? 0.35 : 0.12)
    }
    Rectangle { width: parent.width; height: 1; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.35) }
    Row {
        x: 20
        width: parent.width - 40
        height: 54
        spacing: 10
        Item {
            width: 8
            height: 8
            anchors.verticalCenter: parent.verticalCenter
            RectangularGlow {
                objectName: "saveDotGlow"
                visible: !AppColors.eink
                anchors.fill: parent
                glowRadius: 4
                spread: 0
                cornerRadius: 4 + glowRadius
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.5)
            }
            Rectangle { anchors.fill: parent; radius: 4; color: AppColors.accent }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width - 18 - revertButton.width - saveButton.width - 20
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("settingsAccountUnsavedChanges")
            font.family: AppTheme.serifFamily
            font.italic: true
            font.pixelSize: 14
            color: AppColors.text
            elide: Text.ElideRight
        }
        Button {
            font.capitalization: Font.MixedCase
            id: revertButton
            objectName: "revertButton"
            flat: true
            enabled: !bar.saving
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("settingsAccountRevert")
            onClicked: bar.revert()
        }
        Rectangle {
            id: saveButton
            objectName: "saveButton"
            width: saveRow.implicitWidth + 28
            height: 40
            radius: 10
            anchors.verticalCenter: parent.verticalCenter
            color: AppColors.accent
            opacity: bar.saving ? 0.7 : 1
            Row {
                id: saveRow
                anchors.centerIn: parent
                spacing: 6
                StyledBusyIndicator { visible: bar.saving; running: visible; width: 16; height: 16; anchors.verticalCenter: parent.verticalCenter }
                AppIcon { visible: !bar.saving; name: "check"; size: 16; color: "black"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.saving ? AppLocalizations.of.tr("settingsAccountSaving") : AppLocalizations.of.tr("settingsAccountSaveChanges")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: "black"
                }
            }
            TapHandler { enabled: !bar.saving; gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: bar.save() }
        }
    }
}
