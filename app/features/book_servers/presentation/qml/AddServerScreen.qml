import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookServers

// "/books/servers/add" (with ?edit=<id>: sign in to a linked server again): the typed address is probed, a
// login asked for only when the server wants one, and what answered saved under a name for the shelf.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/books/servers/add"
    title: AppLocalizations.of.tr("booksLibraryServer")

    AddServerModel {
        id: form
        objectName: "addServerModel"
        editId: page.args && page.args.editId ? page.args.editId : ""
        onOpenServer: id => {
            Navigation.back()
            Navigation.push("/books/servers/" + encodeURIComponent(id))
        }
        onCloseRequested: Navigation.back()
    }

    function connectNow() {
        page.forceActiveFocus()
        form.address = addressField.text
        form.username = userField.text
        form.password = passwordField.text
        form.connectServer()
    }

    readonly property color errorColor: "#C97B6B"

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: (form.found ? foundView.implicitHeight : formView.implicitHeight) + 48 + page.contentPadding
        clip: true

        ColumnLayout {
            id: formView
            objectName: "formView"
            visible: !form.found
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 14

            RemoteEyebrow { Layout.fillWidth: true; text: AppLocalizations.of.tr("libraryServerAddEyebrow") }
            RemoteTitle {
                Layout.fillWidth: true
                plain: AppLocalizations.of.tr("libraryServerAddTitle")
                italic: AppLocalizations.of.tr("libraryServerAddTitleItalic")
                size: 30
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("libraryServerAddBody")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 14.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.45)
                color: AppColors.textSecondary
            }
            RemoteTextField {
                id: addressField
                objectName: "addressField"
                Layout.fillWidth: true
                label: AppLocalizations.of.tr("libraryServerAddressLabel")
                mono: true
                text: form.address
                onSubmitted: page.connectNow()
                // Once the page is in the window: made before it, the field could not take the keyboard yet. The
                // page host hands the route's arguments over only after the page is made, so whether this is an
                // edit is known by then, not at completion.
                Component.onCompleted: Qt.callLater(() => { if (input && !form.editMode) input.forceActiveFocus() })
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("libraryServerAddressExamples")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.monoFamily, 11, 400, AppTheme.tracking(0.4, text))
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("libraryServerKavitaHint")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.5)
                color: AppColors.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "loginTitle"
                visible: form.loginShown
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: AppLocalizations.of.tr("libraryServerLoginTitle")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.serifFamily, 20)
                color: AppColors.text
            }
            RemoteTextField {
                id: userField
                objectName: "usernameField"
                visible: form.loginShown
                Layout.fillWidth: true
                label: AppLocalizations.of.tr("libraryServerUsername")
                text: form.username
            }
            RemoteTextField {
                id: passwordField
                objectName: "passwordField"
                visible: form.loginShown
                Layout.fillWidth: true
                label: AppLocalizations.of.tr("settingsAccountPasswordLabel")
                obscured: true
                onSubmitted: page.connectNow()
            }
            SecretsKeptLine { visible: form.loginShown && form.secretsKeptUntilQuit; Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                objectName: "formError"
                visible: form.errorKey !== ""
                Layout.fillWidth: true
                text: form.errorKey === "" ? ""
                      : form.errorServer !== "" ? AppLocalizations.of.tr(form.errorKey, form.errorServer)
                      : AppLocalizations.of.tr(form.errorKey)
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 13.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.45)
                color: page.errorColor
            }
            Rectangle {
                objectName: "calibreCard"
                visible: !form.editMode
                Layout.fillWidth: true
                implicitHeight: 64
                radius: 16
                color: AppColors.surface
                TapHandler { onTapped: Navigation.push("/books/servers/calibre") }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 14
                    Rectangle {
                        width: 36
                        height: 36
                        radius: 10
                        color: Qt.alpha(AppColors.accent, 0.16)
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: "?"
                            font: AppTheme.font(AppTheme.serifFamily, 18)
                            color: AppColors.accentText
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr("libraryServerCalibreCta")
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.sansFamily, 14.5, 500)
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr("libraryServerCalibreCtaSubtitle")
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.sansFamily, 12.5)
                            color: AppColors.textSecondary
                        }
                    }
                    AppIcon { name: "chevron_right"; size: 20; color: AppColors.textSecondary }
                }
            }
            RemotePrimaryButton {
                objectName: "connectButton"
                Layout.fillWidth: true
                label: form.loginShown ? AppLocalizations.of.tr("settingsAccountSignIn")
                                       : AppLocalizations.of.tr("libraryServerConnect")
                busy: form.busy
                onClicked: page.connectNow()
            }
            Text {
                textFormat: Text.PlainText
                visible: form.busy
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("libraryServerConnecting")
                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                color: AppColors.textSecondary
            }
        }

        ColumnLayout {
            id: foundView
            objectName: "foundView"
            visible: form.found
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 14

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("libraryServerFoundTitle")
                font: AppTheme.font(AppTheme.serifFamily, 30)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: form.foundLabel
                elide: Text.ElideRight
                font: AppTheme.font(AppTheme.monoFamily, 12, 400, AppTheme.tracking(0.4, text))
                color: AppColors.textSecondary
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: foundCard.implicitHeight + 32
                radius: 18
                color: AppColors.surface
                ColumnLayout {
                    id: foundCard
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 14
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        AppIcon { name: "dns"; size: 22; color: AppColors.accentText }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: form.foundTitle
                                elide: Text.ElideRight
                                font: AppTheme.font(AppTheme.sansFamily, 16, 500)
                                color: AppColors.text
                            }
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: form.foundKind + " · " + form.foundPath
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: AppTheme.font(AppTheme.monoFamily, 11, 400, AppTheme.tracking(0.4, text))
                                color: AppColors.textSecondary
                            }
                        }
                    }
                    RemoteTextField {
                        id: nameField
                        objectName: "nameField"
                        Layout.fillWidth: true
                        label: AppLocalizations.of.tr("libraryServerNameLabel")
                        text: form.name
                        onTextChanged: form.name = text
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: form.foundOverHttp
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("libraryServerHttpLocalNote")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.5)
                color: AppColors.textSecondary
            }
            RemotePrimaryButton {
                objectName: "openLibraryButton"
                Layout.fillWidth: true
                label: AppLocalizations.of.tr("libraryServerOpen")
                onClicked: form.save()
            }
        }
    }
}
