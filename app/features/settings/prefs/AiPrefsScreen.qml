import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings
import Velmora.Settings.Prefs

// "/settings/ai": the AI provider, its key, a custom server's base address and the model. The key is masked
// while hidden and kept only through the key store; typed texts are stored by Save or Test.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("aiSettingsTitle")
    path: "/settings/ai"

    AiSettings {
        id: ai
        onKeyLoaded: (key) => {
            if (key.length > 0 || keyField.text.length === 0)
                keyField.text = key
        }
        onKeyRemoved: keyField.text = ""
        onPrefsChanged: screen.syncFields()
        onConsentRequested: consentDialog.ask()
    }
    property string syncedProvider: ""
    property bool keyHidden: true
    property bool manualModel: false
    // The texts follow a change of provider, whoever made it. The provider's stored key is read again once the
    // field is cleared: one read while the page was still being made came before the page listened for it.
    function syncFields() {
        if (ai.providerId === syncedProvider)
            return
        syncedProvider = ai.providerId
        keyField.text = ""
        modelField.text = ai.model
        baseField.text = ai.baseUrl
        manualModel = !ai.hasModelList
        ai.reloadKey()
    }
    Component.onCompleted: syncFields()

    component Label: SettingsSectionLabel {
        upperCase: true
        topPadding: 18
        bottomPadding: 8
    }
    component Field: TextField {
        x: 20
        width: (parent ? parent.width : 0) - 40
        // Inside the filled frame the text stands as far in as the drop-downs' text does.
        leftPadding: 12
        rightPadding: 12
        font.family: AppTheme.monoFamily
        font.pixelSize: 14
        color: AppColors.text
        placeholderTextColor: AppColors.textMuted
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        background: Rectangle {
            radius: 8
            color: AppColors.surfaceRaised
            border.width: 0.5
            border.color: AppColors.hairline
        }
    }

    // The drop-downs take the fields' frame, so every field of the page looks the same.
    component FieldFrame: Rectangle {
        implicitWidth: 120
        implicitHeight: 48
        radius: 8
        color: AppColors.surfaceRaised
        border.width: 0.5
        border.color: AppColors.hairline
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.height + 32 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            // Walked by a screen reader, the hosted service's card and the two key groups are stops whose buttons,
            // fields and links stay stops of their own: merged, one stop would stand for a whole form.
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(column.children, ["Rectangle", "Column"])

            // The hosted service: no key to set up; chapter text goes there only after the reader agreed.
            Item { width: 1; height: 16 }
            Rectangle {
                objectName: "hostedCard"
                x: 20
                width: parent.width - 40
                height: hostedColumn.height + 28
                radius: 12
                color: AppColors.surfaceRaised
                border.width: ai.hosted ? 1 : 0.5
                border.color: ai.hosted ? AppColors.accent : AppColors.hairline
                Column {
                    id: hostedColumn
                    x: 16
                    y: 14
                    width: parent.width - 32
                    spacing: 6
                    Row {
                        spacing: 8
                        AppIcon { name: "auto_awesome"; size: 18; color: AppColors.accent }
                        Text {
                            textFormat: Text.PlainText
                            text: ai.hostedLabel
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: AppColors.text
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("ondrelAiSubtitle")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        color: AppColors.textSecondary
                    }
                    Item { width: 1; height: 4 }
                    AccentButton {
                        font.capitalization: Font.MixedCase
                        objectName: "useHosted"
                        visible: !ai.hosted
                        highlighted: true
                        text: AppLocalizations.of.tr("ondrelAiUse")
                        Material.accent: AppColors.accent
                        onClicked: ai.useHosted()
                    }
                    Row {
                        objectName: "hostedInUse"
                        visible: ai.hosted
                        spacing: 6
                        AppIcon { name: "check_circle"; size: 18; color: AppColors.accent }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr("ondrelAiInUse")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: AppColors.accentText
                        }
                    }
                }
            }

            // With the hosted service chosen: the way back to an own key, and where the text goes.
            Column {
                visible: ai.hosted
                width: parent.width
                topPadding: 12
                Item {
                    objectName: "useOwnKey"
                    width: parent.width
                    height: 44
                    Row {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        AppIcon { name: "key"; size: 18; color: AppColors.accentText }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr("ondrelAiUseOwnKey")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: AppColors.accentText
                        }
                    }
                    TapHandler { onTapped: ai.useOwnKey() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                Text {
                    textFormat: Text.PlainText
                    x: 20
                    width: parent.width - 40
                    topPadding: 4
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("ondrelAiPrivacyNote")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    color: AppColors.textMuted
                }
            }

            Column {
                id: ownKeyForm
                visible: !ai.hosted
                width: parent.width

                Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("aiProviderLabel") }
                ComboBox {
                    id: providerBox
                    objectName: "providerBox"
                    x: 20
                    width: parent.width - 40
                    model: ai.providers
                    textRole: "label"
                    valueRole: "id"
                    // Not indexOfValue(): it answers -1 until the box has built its items, and is not asked again.
                    currentIndex: ai.providers.findIndex((p) => p.id === ai.providerId)
                    Material.accent: AppColors.accent
                    background: FieldFrame {}
                    onActivated: ai.selectProvider(currentValue)
                }

                Label { textFormat: Text.PlainText; visible: ai.customBaseUrl; label: AppLocalizations.of.tr("aiBaseUrlLabel") }
                Field {
                    id: baseField
                    objectName: "baseUrlField"
                    visible: ai.customBaseUrl
                    placeholderText: AppLocalizations.of.tr("aiBaseUrlHint")
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                }

                Label { textFormat: Text.PlainText; label: ai.keyLabel }
                Field {
                    id: keyField
                    objectName: "keyField"
                    placeholderText: AppLocalizations.of.tr("aiApiKeyHint")
                    echoMode: screen.keyHidden ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    rightPadding: 84
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData | Qt.ImhHiddenText
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        HeaderIconButton {
                            objectName: "keyVisibility"
                            icon: screen.keyHidden ? "visibility_off" : "visibility"
                            tooltip: ""
                            onTapped: screen.keyHidden = !screen.keyHidden
                        }
                        HeaderIconButton {
                            icon: "content_paste"
                            tooltip: AppLocalizations.of.tr("discoverPaste")
                            onTapped: {
                                const text = ai.clipboardText()
                                if (text.length > 0)
                                    keyField.text = text
                            }
                        }
                    }
                }

                SecretsKeptLine { visible: ai.keyKeptUntilQuit; x: 20; width: parent.width - 40; topPadding: 6 }

                Item {
                    width: parent.width
                    height: modelLabel.height
                    Label { textFormat: Text.PlainText; id: modelLabel; width: implicitWidth; label: AppLocalizations.of.tr("aiModelLabel") }
                    Text {
                        textFormat: Text.PlainText
                        visible: ai.hasModelList
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        text: screen.manualModel ? AppLocalizations.of.tr("aiModelChooseFromList") : AppLocalizations.of.tr("aiModelEnterManually")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        color: AppColors.accentText
                        TapHandler { onTapped: screen.manualModel = !screen.manualModel }
                    }
                }
                Field {
                    id: modelField
                    objectName: "modelField"
                    visible: screen.manualModel
                    placeholderText: AppLocalizations.of.tr("aiModelHint")
                    onAccepted: ai.chooseModel(text)
                }
                ComboBox {
                    objectName: "modelBox"
                    visible: !screen.manualModel
                    x: 20
                    width: parent.width - 40
                    model: ai.modelOptions
                    currentIndex: ai.modelOptions.indexOf(ai.model.trim())
                    displayText: currentIndex < 0 ? AppLocalizations.of.tr("aiModelHint") : currentText
                    font.family: AppTheme.monoFamily
                    Material.accent: AppColors.accent
                    background: FieldFrame {}
                    onActivated: {
                        modelField.text = currentText
                        ai.chooseModel(currentText)
                    }
                }

                Item { width: 1; height: 16 }
                // Save and Test at the left, Remove key (while a key is stored) at the far right.
                Item {
                    x: 20
                    width: parent.width - 40
                    height: actionRow.height
                    Row {
                        id: actionRow
                        spacing: 10
                        AccentButton {
                            font.capitalization: Font.MixedCase
                            objectName: "saveKey"
                            highlighted: true
                            text: AppLocalizations.of.tr("commonSave")
                            Material.accent: AppColors.accent
                            onClicked: ai.save(keyField.text, modelField.text, baseField.text)
                        }
                        // Outlined beside the filled Save; while a test runs it is disabled and a small ring stands
                        // where its label was, at the label's width so the row does not move.
                        Button {
                            id: testButton
                            font.capitalization: Font.MixedCase
                            objectName: "testKey"
                            visible: ai.canTest
                            enabled: !ai.testing
                            flat: true
                            text: AppLocalizations.of.tr("aiApiKeyValidate")
                            onClicked: ai.test(keyField.text, modelField.text, baseField.text)
                            background: Rectangle {
                                objectName: "testKeyFrame"
                                implicitHeight: 36
                                implicitWidth: 96
                                radius: 8
                                color: testButton.hovered && testButton.enabled
                                       ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.05) : "transparent"
                                border.width: 1
                                border.color: AppColors.border
                            }
                            contentItem: Item {
                                implicitWidth: testLabel.implicitWidth
                                implicitHeight: testLabel.implicitHeight
                                Text {
                                    id: testLabel
                                    anchors.centerIn: parent
                                    visible: !ai.testing
                                    textFormat: Text.PlainText
                                    text: testButton.text
                                    font: testButton.font
                                    color: AppColors.text
                                }
                                StyledBusyIndicator {
                                    objectName: "testKeyBusy"
                                    anchors.centerIn: parent
                                    visible: ai.testing
                                    running: visible
                                    width: 18
                                    height: 18
                                    padding: 0
                                    Material.accent: AppColors.accent
                                }
                            }
                        }
                    }
                    Button {
                        font.capitalization: Font.MixedCase
                        objectName: "removeKey"
                        anchors.right: parent.right
                        anchors.verticalCenter: actionRow.verticalCenter
                        visible: ai.keyStored
                        flat: true
                        text: AppLocalizations.of.tr("aiApiKeyRemove")
                        onClicked: ai.removeKey()
                    }
                }
                Row {
                    objectName: "aiStatus"
                    visible: ai.status.length > 0
                    x: 20
                    width: parent.width - 40
                    spacing: 8
                    topPadding: 8
                    AppIcon {
                        name: ai.statusFailed ? "error_outline" : "check_circle"
                        size: 18
                        color: ai.statusFailed ? "#C97B6B" : AppColors.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width - 26
                        wrapMode: Text.Wrap
                        text: ai.status
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        color: ai.statusFailed ? "#C97B6B" : AppColors.textSecondary
                    }
                }
                Item {
                    visible: ai.keyPageLabel.length > 0
                    width: parent.width
                    height: visible ? 44 : 0
                    Row {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: ai.keyPageLabel
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            color: AppColors.accentText
                        }
                        AppIcon { name: "open_in_new"; size: 16; color: AppColors.accentText }
                    }
                    TapHandler { onTapped: ai.openKeyPage() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                Text {
                    textFormat: Text.PlainText
                    x: 20
                    width: parent.width - 40
                    topPadding: 8
                    wrapMode: Text.Wrap
                    // With no keyring the key is kept only until the program quits: the note says so.
                    text: ai.keyKeptUntilQuit ? AppLocalizations.of.tr("aiPrivacyNoteSessionOnly")
                                              : AppLocalizations.of.tr("aiPrivacyNote")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    color: AppColors.textMuted
                }
            }
        }
    }

    // Asked once before the first switch to the hosted service; only Agree counts as consent.
    AppDialog {
        id: consentDialog
        objectName: "consentDialog"
        property bool answered: false
        function ask() {
            answered = false
            open()
        }
        function answer(agreed) {
            if (answered)
                return
            answered = true
            ai.answerConsent(agreed)
            close()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 48)
        modal: true
        Material.theme: AppTheme.materialTheme
        Material.accent: AppColors.accent
        title: AppLocalizations.of.tr("ondrelAiConsentTitle")
        onClosed: answer(false)
        // A plain text: this file's Label is its section heading (small capitals in the mono face).
        contentItem: Text {
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("ondrelAiConsentBody")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.3)
        }
        footer: DialogButtonBox {
            Button {
                font.capitalization: Font.MixedCase
                objectName: "consentDecline"
                flat: true
                text: AppLocalizations.of.tr("ondrelAiConsentDecline")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: consentDialog.answer(false)
            }
            AccentButton {
                font.capitalization: Font.MixedCase
                objectName: "consentAgree"
                highlighted: true
                text: AppLocalizations.of.tr("ondrelAiConsentAgree")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: consentDialog.answer(true)
            }
        }
    }
}
