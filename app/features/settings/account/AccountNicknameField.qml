import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Settings.Account
import Qt5Compat.GraphicalEffects

// The public nickname input: a fixed "@", the text (at most 32 characters) and its counter; its border follows
// focus and the error, and the field shakes when it is given a new error.
Item {
    id: root
    property ProfileEditModel profile
    property real shakeT: 1
    readonly property alias input: input
    width: parent ? parent.width : 0
    implicitHeight: box.height + (errorLine.visible ? errorLine.height + 6 : 0)
    height: implicitHeight
    Behavior on implicitHeight { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
    transform: Translate { x: AccountLook.shakeOffset(root.shakeT) }

    NumberAnimation { id: shaking; target: root; property: "shakeT"; from: 0; to: 1; duration: 340 }
    Connections {
        target: root.profile
        function onShake() { shaking.restart() }
        function onUnfocus() { input.focus = false }
    }

    // While focused the box lies in a soft accent glow (8 %, blur 14, spread 0.5).
    RectangularGlow {
        objectName: "nicknameGlow"
        visible: input.activeFocus && !AppColors.eink
        x: box.x - 0.5
        y: box.y - 0.5
        width: box.width + 1
        height: box.height + 1
        glowRadius: 7
        spread: 0
        cornerRadius: box.radius + 0.5 + glowRadius
        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.08)
    }
    Rectangle {
        id: box
        width: parent.width
        height: 52
        radius: 12
        color: AppColors.surface
        readonly property bool hasError: root.profile && root.profile.nicknameError.length > 0
        border.width: input.activeFocus ? 1.2 : 0.8
        border.color: hasError ? "#C97B6B"
                               : Qt.rgba((input.activeFocus ? AppColors.accent : AppColors.hairline).r,
                                         (input.activeFocus ? AppColors.accent : AppColors.hairline).g,
                                         (input.activeFocus ? AppColors.accent : AppColors.hairline).b,
                                         input.activeFocus ? 1 : 0.55)
        Text {
            textFormat: Text.PlainText
            id: at
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: "@"
            font.family: AppTheme.serifFamily
            font.pixelSize: 18
            color: input.activeFocus ? AppColors.accentInk : AppColors.textMuted
        }
        TextField {
            id: input
            objectName: "nicknameField"
            anchors.left: at.right
            anchors.leftMargin: 6
            anchors.right: counter.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.profile ? root.profile.nickname : ""
            enabled: root.profile ? !root.profile.saving : false
            maximumLength: root.profile ? root.profile.maxLength : 32
            font.family: AppTheme.serifFamily
            font.pixelSize: 18
            font.weight: Font.Medium
            color: AppColors.text
            placeholderText: AppLocalizations.of.tr("settingsAccountNicknameHint")
            placeholderTextColor: Qt.rgba(AppColors.textMuted.r, AppColors.textMuted.g, AppColors.textMuted.b, 0.5)
            inputMethodHints: Qt.ImhNoPredictiveText
            background: Item {}
            onTextEdited: root.profile.setNickname(text)
        }
        Text {
            textFormat: Text.PlainText
            id: counter
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length > 0
            text: input.text.length + "/32"
            font.family: AppTheme.monoFamily
            font.pixelSize: 9
            color: AppColors.textMuted
        }
    }
    Row {
        id: errorLine
        objectName: "nicknameError"
        visible: box.hasError
        y: box.height + 6
        spacing: 4
        AppIcon { name: "error_outline"; size: 12; color: "#C97B6B"; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            text: root.profile ? root.profile.nicknameError : ""
            font.family: AppTheme.sansFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: "#C97B6B"
        }
    }
}
