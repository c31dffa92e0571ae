import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Settings.Account

// The account screen's body for a signed-in member: identity and display name, the e-mail with the signed-in
// badge, the editable public profile, the reader card, sign-out and the danger zone.
Item {
    id: view
    objectName: "accountMemberView"
    property AccountScreenModel account
    // How much of the bottom the floating dock covers.
    property real bottomInset: 0
    signal signOutRequested()
    signal deleteRequested()

    ProfileEditModel { id: profileModel; member: true }
    readonly property bool loaded: profileModel.status === "loaded"

    component ActionTile: Rectangle {
        id: tile
        property string icon
        property string title
        property string subtitle
        signal activated()
        width: parent ? parent.width : 0
        height: 60
        radius: 12
        color: tileTap.pressed ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.08) : "transparent"
        border.width: 0.6
        border.color: AppColors.hairline
        Accessible.role: Accessible.Button
        Accessible.name: title
        AppIcon { x: 14; anchors.verticalCenter: parent.verticalCenter; name: tile.icon; size: 20; color: AppColors.accent }
        Column {
            x: 46
            width: parent.width - 84
            anchors.verticalCenter: parent.verticalCenter
            Text { textFormat: Text.PlainText; text: tile.title; font.family: AppTheme.sansFamily; font.pixelSize: 14; font.weight: Font.Medium; color: AppColors.text }
            Text { textFormat: Text.PlainText; width: parent.width; text: tile.subtitle; elide: Text.ElideRight; font.family: AppTheme.sansFamily; font.pixelSize: 12; color: AppColors.textSecondary }
        }
        AppIcon { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 18; color: AppColors.textMuted }
        TapHandler { id: tileTap; onTapped: tile.activated() }
    }
    component MetaRow: Row {
        property string label
        property string value
        id: metaRow
        width: parent ? parent.width : 0
        // The small label reads on the value's line: a row alone would align their tops.
        Text { textFormat: Text.PlainText; objectName: "metaLabel"; width: 92; anchors.baseline: metaValue.baseline; text: metaRow.label; font.family: AppTheme.monoFamily; font.pixelSize: 10; color: AppColors.textMuted }
        Text { textFormat: Text.PlainText; id: metaValue; objectName: "metaValue"; width: metaRow.width - 92; text: metaRow.value; elide: Text.ElideRight; font.family: AppTheme.sansFamily; font.pixelSize: 13; color: AppColors.text }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + (view.loaded && profileModel.dirty ? 120 : 40) + view.bottomInset
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(20, (flick.width - 760) / 2)
            width: Math.min(760, flick.width - 40)
            topPadding: 22
            spacing: 14

            SecretsKeptLine { visible: view.account ? view.account.secretsKeptUntilQuit : false; width: parent.width }

            AccountEntrance {
                index: 0
                objectName: "profilePendingBlock"
                visible: !view.loaded
                merge: true
                pressable: profileModel.status === "failed"
                spoken: pressable ? AppLocalizations.of.tr("settingsAccountProfileLoadFailed") + ", " + AppLocalizations.of.tr("commonRetry")
                                  : AppLocalizations.of.tr("settingsAccountProfileLoading")
                onActivated: profileModel.retry()
                Rectangle {
                    objectName: "profilePending"
                    visible: !view.loaded
                    width: parent.width
                    height: visible ? 56 : 0
                    radius: 12
                    color: AppColors.surface
                    border.width: 0.5
                    border.color: AppColors.hairline
                    Row {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        AppIcon { visible: profileModel.status === "failed"; name: "cloud_off"; size: 18; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                        StyledBusyIndicator { visible: profileModel.status === "loading"; running: visible; width: 18; height: 18; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: profileModel.status === "failed" ? AppLocalizations.of.tr("settingsAccountProfileLoadFailed")
                                                              : AppLocalizations.of.tr("settingsAccountProfileLoading")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            color: AppColors.text
                        }
                        Button {
                            font.capitalization: Font.MixedCase
                            visible: profileModel.status === "failed"
                            flat: true
                            text: AppLocalizations.of.tr("commonRetry")
                            onClicked: profileModel.retry()
                        }
                    }
                }
            }
            AccountEntrance {
                index: 0
                objectName: "heroAvatarBlock"
                visible: view.loaded
                merge: true
                pressable: true
                spoken: profileModel.chosenEmoji
                onActivated: profileModel.pickAvatar()
                AccountHeroAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 112
                    emoji: profileModel.chosenEmoji
                    frameId: profileModel.wornFrame
                    artId: profileModel.wornAvatar
                    onTapped: profileModel.pickAvatar()
                }
            }
            AccountEntrance {
                index: 1
                objectName: "displayNameBlock"
                visible: view.loaded
                merge: true
                spoken: "@" + profileModel.displayName
                Item {
                    width: parent.width
                    height: nameHeader.height
                    Row {
                        id: nameHeader
                        objectName: "displayNameHeader"
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 4
                        // The longest the name may be drawn before it is cut: the column less the "@" and the tick.
                        readonly property real nameRoom: Math.max(0, column.width - 64)
                        // The member's name effect draws the name where this program has the community's name view.
                        readonly property bool effectShown: profileModel.nameEffect !== "" && effectName.status === Loader.Ready
                        // Each new name, and the tick coming or going, replaces the row before it: the old row fades
                        // out where it stood while the new one fades in, rising from 15 % of its height.
                        readonly property string key: profileModel.displayName + "-" + profileModel.justSaved
                        property string shownName
                        property bool shownSaved
                        Component.onCompleted: { shownName = profileModel.displayName; shownSaved = profileModel.justSaved }
                        onKeyChanged: {
                            oldName.text = shownName
                            oldTick.visible = shownSaved
                            shownName = profileModel.displayName
                            shownSaved = profileModel.justSaved
                            if (!UiSwitches.animationsDisabled)
                                keyChange.restart()
                        }
                        transform: Translate { id: rise }
                        ParallelAnimation {
                            id: keyChange
                            NumberAnimation { target: nameHeader; property: "opacity"; from: 0; to: 1; duration: 240 }
                            NumberAnimation { target: rise; property: "y"; from: nameHeader.height * 0.15; to: 0; duration: 240; easing.type: Easing.OutCubic }
                            NumberAnimation { target: oldHeader; property: "opacity"; from: 1; to: 0; duration: 240 }
                        }
                        Text { textFormat: Text.PlainText; text: "@"; font.family: AppTheme.serifFamily; font.pixelSize: 26; color: AppColors.accent; opacity: 0.7; anchors.baseline: nameHeader.effectShown ? undefined : nameText.baseline; anchors.verticalCenter: nameHeader.effectShown ? parent.verticalCenter : undefined }
                        Text {
                            textFormat: Text.PlainText
                            id: nameText
                            objectName: "displayName"
                            visible: !nameHeader.effectShown
                            width: Math.min(implicitWidth, nameHeader.nameRoom)
                            text: profileModel.displayName
                            elide: Text.ElideRight
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 28
                            font.weight: Font.Medium
                            color: AppColors.text
                        }
                        Loader {
                            id: effectName
                            objectName: "displayNameEffect"
                            visible: nameHeader.effectShown
                            anchors.verticalCenter: parent.verticalCenter
                            source: profileModel.nameEffect !== "" ? "qrc:/qt/qml/Velmora/Comments/CommunityAuthorName.qml" : ""
                            onLoaded: {
                                item.nickname = Qt.binding(() => profileModel.displayName)
                                item.effectId = Qt.binding(() => profileModel.nameEffect)
                                item.userId = ""
                                item.font = Qt.binding(() => AppTheme.font(AppTheme.serifFamily, 28, 500))
                                item.width = Qt.binding(() => Math.min(item.implicitWidth, nameHeader.nameRoom))
                            }
                        }
                        AppIcon { visible: profileModel.justSaved; name: "check_circle"; size: 20; color: "#7FB77E"; anchors.verticalCenter: parent.verticalCenter }
                    }
                    // The row being replaced, drawn only while it fades out.
                    Row {
                        id: oldHeader
                        objectName: "displayNameLeaving"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.verticalCenter: nameHeader.verticalCenter
                        spacing: 4
                        visible: keyChange.running
                        opacity: 0
                        Text { textFormat: Text.PlainText; anchors.baseline: oldName.baseline; text: "@"; font.family: AppTheme.serifFamily; font.pixelSize: 26; color: AppColors.accent; opacity: 0.7 }
                        Text {
                            id: oldName
                            textFormat: Text.PlainText
                            width: Math.min(implicitWidth, nameHeader.nameRoom)
                            elide: Text.ElideRight
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 28
                            font.weight: Font.Medium
                            color: AppColors.text
                        }
                        AppIcon { id: oldTick; name: "check_circle"; size: 20; color: "#7FB77E"; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            AccountEntrance {
                index: 2
                merge: true
                spoken: view.account ? view.account.memberEmail : ""
                Text {
                    textFormat: Text.PlainText
                    objectName: "memberEmail"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: view.account ? view.account.memberEmail : ""
                    font.family: AppTheme.serifFamily
                    font.italic: true
                    font.pixelSize: 15
                    color: AppColors.textSecondary
                }
            }
            AccountEntrance {
                index: 3
                merge: true
                spoken: AppLocalizations.of.tr("settingsAccountSignedInSynced")
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    Rectangle { width: 6; height: 6; radius: 3; color: "#7FB77E"; anchors.verticalCenter: parent.verticalCenter }
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsAccountSignedInSynced"); font.family: AppTheme.monoFamily; font.pixelSize: 10; color: AppColors.textSecondary }
                }
            }
            AccountEntrance {
                index: 4
                visible: view.loaded
                merge: true
                spoken: heading.text
                Row {
                    width: parent.width
                    spacing: 8
                    Text { textFormat: Text.PlainText; id: heading; text: AppLocalizations.of.tr("settingsAccountDisplayName").toUpperCase(); font.family: AppTheme.monoFamily; font.pixelSize: 10; font.weight: Font.DemiBold; color: AppColors.textMuted }
                    Rectangle { width: parent.width - heading.width - 8; height: 0.5; antialiasing: true; color: AppColors.hairline; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            // The profile section rises as one; within it the field keeps its own stops, the rules and each row are
            // one stop each.
            Column {
                width: parent.width
                visible: view.loaded
                AccountEntrance {
                    index: 5
                    Loader { width: parent.width; active: view.loaded; sourceComponent: AccountNicknameField { profile: profileModel } }
                    Item { width: 1; height: 6 }
                }
                AccountEntrance {
                    index: 5
                    objectName: "nicknameRulesBlock"
                    merge: true
                    spoken: rules.text
                    Text {
                        id: rules
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("settingsAccountNicknameRules")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 11
                        color: AppColors.textMuted
                    }
                    Item { width: 1; height: 8 }
                }
                AccountEntrance {
                    index: 5
                    objectName: "nameEffectBlock"
                    visible: profileModel.nameEffectsOffered
                    merge: true
                    pressable: true
                    spoken: nameEffectTile.title + ", " + nameEffectTile.subtitle
                    onActivated: profileModel.openNameEffects()
                    ActionTile {
                        id: nameEffectTile
                        icon: "auto_awesome"
                        title: AppLocalizations.of.tr("nameEffectsTitle")
                        subtitle: profileModel.nameEffectSubtitle
                        onActivated: profileModel.openNameEffects()
                    }
                }
                AccountEntrance {
                    index: 5
                    objectName: "wardrobeBlock"
                    visible: profileModel.wardrobeOffered
                    merge: true
                    pressable: true
                    spoken: wardrobeTile.title + ", " + wardrobeTile.subtitle
                    onActivated: profileModel.openWardrobe()
                    ActionTile {
                        id: wardrobeTile
                        icon: "local_florist"
                        title: AppLocalizations.of.tr("wardrobeTitle")
                        subtitle: profileModel.wardrobeSubtitle
                        onActivated: profileModel.openWardrobe()
                    }
                }
            }
            AccountEntrance {
                index: 6
                objectName: "readerCardBlock"
                merge: true
                spoken: {
                    const parts = [AppLocalizations.of.tr("settingsAccountReaderCard"),
                                   AppLocalizations.of.tr("settingsAccountEmailLabel") + " " + (view.account ? view.account.memberEmail : "")]
                    if (profileModel.memberSince.length > 0)
                        parts.push(AppLocalizations.of.tr("settingsAccountMemberSince") + " " + profileModel.memberSince)
                    parts.push(AppLocalizations.of.tr("settingsAccountMetaSync") + " " + AppLocalizations.of.tr("settingsAccountSyncEnabled"))
                    return parts.join(", ")
                }
                Rectangle {
                    objectName: "readerCard"
                    width: parent.width
                    height: meta.implicitHeight + 28
                    radius: 12
                    color: AppColors.surface
                    border.width: 0.5
                    border.color: AppColors.hairline
                    Column {
                        id: meta
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 8
                        Item {
                            width: parent.width
                            height: 16
                            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsAccountReaderCard").toUpperCase(); font.family: AppTheme.monoFamily; font.pixelSize: 10; color: AppColors.textMuted }
                            Text { textFormat: Text.PlainText; anchors.right: parent.right; text: "❦"; color: AppColors.accent }
                        }
                        MetaRow { label: AppLocalizations.of.tr("settingsAccountEmailLabel"); value: view.account ? view.account.memberEmail : "" }
                        MetaRow { visible: profileModel.memberSince.length > 0; label: AppLocalizations.of.tr("settingsAccountMemberSince"); value: profileModel.memberSince }
                        MetaRow { label: AppLocalizations.of.tr("settingsAccountMetaSync"); value: AppLocalizations.of.tr("settingsAccountSyncEnabled") }
                    }
                }
            }
            AccountEntrance {
                index: 7
                objectName: "signOutBlock"
                merge: true
                pressable: true
                spoken: AppLocalizations.of.tr("settingsAccountSignOut") + ", " + AppLocalizations.of.tr("settingsAccountSignOutDescription")
                onActivated: view.signOutRequested()
                ActionTile {
                    objectName: "signOutTile"
                    icon: "logout"
                    title: AppLocalizations.of.tr("settingsAccountSignOut")
                    subtitle: AppLocalizations.of.tr("settingsAccountSignOutDescription")
                    onActivated: view.signOutRequested()
                }
            }
            AccountEntrance {
                index: 8
                Row {
                    width: parent.width
                    spacing: 8
                    Rectangle { width: (parent.width - danger.width - 16) / 2; height: 0.5; antialiasing: true; color: AppColors.hairline; anchors.verticalCenter: parent.verticalCenter }
                    Text { textFormat: Text.PlainText; id: danger; text: AppLocalizations.of.tr("settingsAccountDangerZone").toUpperCase(); font.family: AppTheme.monoFamily; font.pixelSize: 10; color: "#C97B6B" }
                    Rectangle { width: (parent.width - danger.width - 16) / 2; height: 0.5; antialiasing: true; color: AppColors.hairline; anchors.verticalCenter: parent.verticalCenter }
                }
                Item { width: 1; height: 8 }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("settingsAccountDeleteWarning")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    color: AppColors.textSecondary
                }
                Item { width: 1; height: 10 }
                Rectangle {
                    objectName: "deleteAccountButton"
                    width: parent.width
                    height: 46
                    radius: 10
                    color: "transparent"
                    border.width: 1
                    border.color: "#C97B6B"
                    Accessible.role: Accessible.Button
                    Accessible.name: deleteText.text
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon { name: "delete_outline"; size: 18; color: "#C97B6B"; anchors.verticalCenter: parent.verticalCenter }
                        Text { textFormat: Text.PlainText; id: deleteText; text: AppLocalizations.of.tr("settingsAccountDeleteAccount"); font.family: AppTheme.sansFamily; font.pixelSize: 14; font.weight: Font.Medium; color: "#C97B6B" }
                    }
                    TapHandler { onTapped: view.deleteRequested() }
                }
            }
        }
    }
    AccountSaveBar {
        bottomInset: view.bottomInset
        shown: view.loaded && profileModel.dirty
        saving: profileModel.saving
        onSave: profileModel.save()
        onRevert: profileModel.revert()
    }
}
