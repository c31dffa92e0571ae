import QtQuick
import Qt5Compat.GraphicalEffects
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Settings.Account

// The account screen's body without a signed-in account: the public profile (avatar and nickname), the pitch,
// and the sign-in / sign-up form; every action runs through the account screen's model.
Item {
    id: view
    objectName: "accountGuestView"
    property AccountScreenModel account
    // How much of the bottom the floating dock covers.
    property real bottomInset: 0
    property string notice: ""
    signal forgotPassword(string email)
    signal magicLink(string email)
    property string emailError: ""
    property string passwordError: ""
    readonly property bool blocked: account ? account.busy : false
    // A field's message belongs to what was checked: an edit of that field, or a switch of the form's mode,
    // takes it away until the next submit checks again.
    readonly property bool registerShown: account ? account.registerMode : false
    onRegisterShownChanged: {
        emailError = ""
        passwordError = ""
    }

    ProfileEditModel { id: profileModel; member: false }

    function submit() {
        emailError = account.emailError(emailBox.text)
        passwordError = account.passwordError(passwordBox.text)
        account.submit(emailBox.text, passwordBox.text)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + (profileModel.dirty ? 108 : 24) + view.bottomInset
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(20, (flick.width - 760) / 2)
            width: Math.min(760, flick.width - 40)
            topPadding: 22
            spacing: 16

            Rectangle {
                objectName: "serverNotice"
                visible: view.notice.length > 0
                width: parent.width
                height: visible ? noticeRow.implicitHeight + 24 : 0
                radius: 12
                color: AppColors.surface
                border.width: 0.5
                border.color: AppColors.hairline
                Row {
                    id: noticeRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    AppIcon { name: "cloud_off"; size: 18; color: AppColors.textSecondary }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width - 28 - retryNotice.width - 10
                        text: view.notice
                        wrapMode: Text.Wrap
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        color: AppColors.text
                    }
                    Button {
                        font.capitalization: Font.MixedCase
                        id: retryNotice
                        flat: true
                        Material.foreground: AppColors.accent
                        text: AppLocalizations.of.tr("commonRetry")
                        onClicked: view.account.retry()
                    }
                }
            }

            SecretsKeptLine { visible: view.account ? view.account.secretsKeptUntilQuit : false; width: parent.width }

            AccountEntrance {
                index: 0
                objectName: "guestIdentityBlock"
                merge: true
                pressable: profileModel.status === "loaded"
                spoken: pressable ? profileModel.chosenEmoji + ", " + AppLocalizations.of.tr("settingsAccountTapToChange") : ""
                onActivated: profileModel.pickAvatar()
                Item {
                    width: parent.width
                    height: profileModel.status === "loaded" ? heroColumn.height : 96
                    Column {
                        id: heroColumn
                        visible: profileModel.status === "loaded"
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 6
                        AccountHeroAvatar {
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: 76
                            emoji: profileModel.chosenEmoji
                            frameId: profileModel.wornFrame
                            artId: profileModel.wornAvatar
                            onTapped: profileModel.pickAvatar()
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: AppLocalizations.of.tr("settingsAccountTapToChange")
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 10
                            color: AppColors.textMuted
                        }
                    }
                    Column {
                        objectName: "identitySkeleton"
                        visible: profileModel.status !== "loaded"
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 10
                        Rectangle { width: 76; height: 76; radius: 38; color: AppColors.surfaceRaised; anchors.horizontalCenter: parent.horizontalCenter }
                        Rectangle { width: 68; height: 8; radius: 4; color: AppColors.surfaceRaised; anchors.horizontalCenter: parent.horizontalCenter }
                    }
                }
            }
            AccountEntrance {
                index: 1
                Loader {
                    width: parent.width
                    sourceComponent: profileModel.status === "loaded" ? nicknameField : nicknameSkeleton
                }
            }
            Component { id: nicknameField; AccountNicknameField { profile: profileModel } }
            Component {
                id: nicknameSkeleton
                Rectangle { height: 52; radius: 12; color: AppColors.surface; border.width: 0.6; border.color: AppColors.hairline }
            }
            AccountEntrance {
                index: 2
                objectName: "guestPitchBlock"
                merge: true
                spoken: [AppLocalizations.of.tr("settingsAccountGuestPitch"), AppLocalizations.of.tr("settingsAccountMetaSync"),
                         AppLocalizations.of.tr("settingsAccountMetaBackup"),
                         AppLocalizations.of.tr("settingsAccountMetaWelcomeBonus")].join(", ")
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("settingsAccountGuestPitch")
                    font.family: AppTheme.serifFamily
                    font.italic: true
                    font.pixelSize: 15
                    color: AppColors.textSecondary
                }
                Item { width: 1; height: 8 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Repeater {
                        model: [["sync", "settingsAccountMetaSync"], ["cloud_done", "settingsAccountMetaBackup"], ["card_giftcard", "settingsAccountMetaWelcomeBonus"]]
                        Row {
                            required property var modelData
                            required property int index
                            spacing: 4
                            Text { textFormat: Text.PlainText; visible: index > 0; text: "·"; color: AppColors.textMuted; font.pixelSize: 11 }
                            AppIcon { name: modelData[0]; size: 12; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                text: AppLocalizations.of.tr(modelData[1])
                                font.family: AppTheme.monoFamily
                                font.pixelSize: 10
                                color: AppColors.textSecondary
                            }
                        }
                    }
                }
            }
            AccountEntrance {
                index: 5
                Rectangle {
                    objectName: "authModeSwitcher"
                    width: parent.width
                    height: 44
                    radius: 10
                    color: AppColors.surface
                    border.width: 0.5
                    border.color: AppColors.hairline
                    Row {
                        anchors.fill: parent
                        anchors.margins: 4
                        Repeater {
                            model: [false, true]
                            Rectangle {
                                required property bool modelData
                                readonly property bool selected: view.account && view.account.registerMode === modelData
                                objectName: modelData ? "registerTab" : "signInTab"
                                width: parent.width / 2
                                height: parent.height
                                radius: 8
                                color: selected ? AppColors.background : "transparent"
                                border.width: selected ? 0.8 : 0
                                border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.35)
                                // The raised tab, its border, its shadow and its label all change together.
                                Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutQuad } }
                                Behavior on border.width { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                                RectangularGlow {
                                    objectName: "tabShadow"
                                    z: -1
                                    visible: !AppColors.eink && opacity > 0
                                    opacity: parent.selected ? 1 : 0
                                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                                    y: 1
                                    width: parent.width
                                    height: parent.height
                                    glowRadius: 4
                                    spread: 0
                                    cornerRadius: parent.radius + glowRadius
                                    color: Qt.rgba(0, 0, 0, AppColors.dark ? 0.3 : 0.08)
                                }
                                Accessible.role: Accessible.PageTab
                                Accessible.name: tabText.text
                                Text {
                                    textFormat: Text.PlainText
                                    id: tabText
                                    anchors.centerIn: parent
                                    text: AppLocalizations.of.tr(modelData ? "settingsAccountCreateAccount" : "settingsAccountSignIn")
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 13
                                    font.weight: parent.selected ? Font.DemiBold : Font.Medium
                                    color: parent.selected ? AppColors.accentText : AppColors.textSecondary
                                    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutQuad } }
                                }
                                TapHandler { onTapped: view.account.registerMode = modelData }
                            }
                        }
                    }
                }
            }
            AccountEntrance {
                index: 6
                AccountUnderlineField {
                    id: emailBox
                    objectName: "emailField"
                    label: AppLocalizations.of.tr("settingsAccountEmailLabel")
                    placeholder: AppLocalizations.of.tr("settingsAccountEmailHint")
                    icon: "alternate_email"
                    error: view.emailError
                    onAccepted: passwordBox.input.forceActiveFocus()
                    // The screen keeps what was typed; a new guest view takes it back.
                    Component.onCompleted: if (view.account) text = view.account.typedEmail
                    onTextChanged: {
                        view.emailError = ""
                        if (view.account)
                            view.account.typedEmail = text
                    }
                }
                Item { width: 1; height: 14 }
                AccountUnderlineField {
                    id: passwordBox
                    objectName: "passwordField"
                    label: AppLocalizations.of.tr("settingsAccountPasswordLabel")
                    placeholder: view.account && view.account.registerMode
                                 ? AppLocalizations.of.tr("settingsAccountPasswordHintRegister") : "••••••••"
                    icon: "lock_outline"
                    secret: view.account ? view.account.obscure : true
                    error: view.passwordError
                    onAccepted: view.submit()
                    Component.onCompleted: if (view.account) text = view.account.typedPassword
                    onTextChanged: {
                        view.passwordError = ""
                        if (view.account)
                            view.account.typedPassword = text
                    }
                    HeaderIconButton {
                        icon: view.account && view.account.obscure ? "visibility" : "visibility_off"
                        tooltip: ""
                        onTapped: view.account.obscure = !view.account.obscure
                    }
                }
                Item {
                    width: parent.width
                    height: forgot.visible ? forgot.height : 12
                    LinkButton {
                        id: forgot
                        objectName: "forgotPassword"
                        visible: view.account && !view.account.registerMode
                        anchors.right: parent.right
                        enabled: !view.blocked
                        text: AppLocalizations.of.tr("settingsAccountForgotPassword")
                        onClicked: view.forgotPassword(emailBox.text)
                    }
                }
                AccountPrimaryButton {
                    objectName: "submitButton"
                    label: view.account && view.account.registerMode ? AppLocalizations.of.tr("settingsAccountCreateAccount")
                                                                     : AppLocalizations.of.tr("settingsAccountSignIn")
                    loading: view.blocked
                    enabled: !view.blocked
                    onPressed: view.submit()
                }
                LinkButton {
                    objectName: "magicLinkButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    enabled: !view.blocked
                    iconName: "mail_outline"
                    text: AppLocalizations.of.tr("settingsAccountMagicLinkButton")
                    onClicked: view.magicLink(emailBox.text)
                }
            }
            AccountEntrance {
                index: 7
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    // Styled text folds runs of blanks into one: the gaps round the dot are spelled out.
                    textFormat: Text.StyledText
                    linkColor: AppColors.accentInk
                    text: AppLocalizations.of.tr("settingsAccountTermsPrefix") + "<a href=\"terms\">"
                          + AppLocalizations.of.tr("settingsAccountTermsLink") + "</a>&nbsp;&nbsp;·&nbsp;&nbsp;<a href=\"privacy\">"
                          + AppLocalizations.of.tr("settingsAccountPrivacyLink") + "</a>."
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 11
                    color: AppColors.textMuted
                    onLinkActivated: (link) => view.account.openLink(link)
                    HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
            }
        }
    }
    AccountSaveBar {
        bottomInset: view.bottomInset
        shown: profileModel.dirty
        saving: profileModel.saving
        onSave: profileModel.save()
        onRevert: profileModel.revert()
    }

    // A text button in the accent colour, in sentence case, with an optional icon before its label.
    component LinkButton: AbstractButton {
        id: link
        property string iconName: ""
        implicitWidth: linkRow.implicitWidth + 16
        implicitHeight: 40
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: text
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        contentItem: Item {
            Row {
                id: linkRow
                anchors.centerIn: parent
                spacing: 6
                AppIcon {
                    visible: link.iconName !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    name: link.iconName
                    size: 16
                    color: AppColors.accent
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: link.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: AppColors.accentInk
                    opacity: link.pressed ? 0.7 : 1
                }
            }
        }
        background: Rectangle {
            radius: 8
            color: link.hovered ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.08) : "transparent"
        }
    }
}
