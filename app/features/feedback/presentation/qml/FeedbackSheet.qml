import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Feedback

// A new report to the maker: the message, an optional contact and what the opener attached. Closes with true
// and a thank-you once sent; the close button answers false.
Item {
    id: root
    objectName: "feedbackSheet"
    property string title
    property string contextSummary
    implicitWidth: 560
    // The room the dialog gives its content (88 % of the window); the body scrolls inside it.
    implicitHeight: Math.round(Sheets.contentRoom(root, root.Window.window, 0.88))

    Component.onCompleted: {
        const p = FeedbackSheets.pending
        title = p.title || ""
        contextSummary = p.contextSummary || ""
        form.type = p.type || "general"
        form.context = p.context || ({})
        message.text = p.prefill || ""
        contact.text = form.contact
        message.forceActiveFocus()
    }

    FeedbackSheetModel {
        id: form
        objectName: "feedbackForm"
        onSent: deduped => {
            Sheets.close(root, true)
            AppNotices.showText(AppLocalizations.of.tr(deduped ? "feedbackAlreadyReceived" : "feedbackThanksForFeedback"))
        }
    }

    ColumnLayout {
        anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 8; bottomMargin: 16 }
        spacing: 10
        SheetHandleBox {
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                objectName: "feedbackSheetTitle"
                Layout.fillWidth: true
                text: root.title
                elide: Text.ElideRight
                font.family: AppTheme.serifFamily
                font.pixelSize: 20
                color: AppColors.text
            }
            ToolButton {
                objectName: "feedbackClose"
                contentItem: AppIcon { name: "close"; size: 20; color: AppColors.textSecondary }
                onClicked: Sheets.close(root, false)
            }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: body.implicitHeight
            clip: true
            ColumnLayout {
                id: body
                width: parent.width
                spacing: 8
                Rectangle {
                    objectName: "feedbackContextCard"
                    visible: root.contextSummary !== ""
                    Layout.fillWidth: true
                    implicitHeight: contextRow.implicitHeight + 20
                    radius: 10
                    color: "transparent"
                    border.color: AppColors.border
                    RowLayout {
                        id: contextRow
                        anchors { fill: parent; margins: 10 }
                        spacing: 8
                        AppIcon { name: "info_outline"; size: 18; color: AppColors.textSecondary }
                        Text {
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr("feedbackAttachedContext", root.contextSummary)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppColors.textSecondary
                            font.pixelSize: 13
                        }
                    }
                }
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("feedbackMessageLabel"); color: AppColors.textMuted; font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(1, text) }
                // Four lines at first, growing to six; a longer message scrolls inside the field.
                ScrollView {
                    Layout.fillWidth: true
                    Layout.minimumHeight: 4 * 20 + 16
                    Layout.maximumHeight: 6 * 20 + 16
                    Layout.preferredHeight: message.implicitHeight
                    TextArea {
                        id: message
                        objectName: "feedbackMessage"
                        background: FilledFieldBackground {}
                        topPadding: 12
                        bottomPadding: 12
                        leftPadding: 12
                        rightPadding: 12
                        placeholderText: AppLocalizations.of.tr(form.hintKey)
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        onTextChanged: {
                            const cut = ComponentRules.overLimitCut(text, 2000, false)
                            if (cut >= 0)
                                remove(cut, length)
                            form.message = text
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignRight
                    text: message.length + " / 2000"
                    font.pixelSize: 11
                    color: AppColors.textMuted
                }
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("feedbackEmailOptionalLabel"); color: AppColors.textMuted; font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(1, text) }
                TextField {
                    id: contact
                    objectName: "feedbackContact"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    Layout.fillWidth: true
                    placeholderText: AppLocalizations.of.tr("feedbackEmailHint")
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    onTextChanged: form.contact = text
                }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("feedbackContactHelperText")
                    color: AppColors.textMuted
                    font.pixelSize: 12
                }
                Rectangle {
                    objectName: "feedbackError"
                    visible: form.errorText !== ""
                    Layout.fillWidth: true
                    implicitHeight: errorRow.implicitHeight + 20
                    radius: 10
                    color: Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.08)
                    border.color: Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.4)
                    RowLayout {
                        id: errorRow
                        anchors { fill: parent; margins: 10 }
                        spacing: 8
                        AppIcon { name: "error_outline"; size: 18; color: "#C97B6B" }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "feedbackErrorText"
                            Layout.fillWidth: true
                            text: form.errorText
                            wrapMode: Text.Wrap
                            color: "#C97B6B"
                            font.pixelSize: 13
                        }
                    }
                }
                AccentButton {
                    objectName: "feedbackSend"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    enabled: !form.submitting
                    iconName: "send"
                    busy: form.submitting
                    text: form.submitting ? AppLocalizations.of.tr("feedbackSendingButton") : AppLocalizations.of.tr("feedbackSendButton")
                    onClicked: form.submit()
                }
            }
        }
    }
}
