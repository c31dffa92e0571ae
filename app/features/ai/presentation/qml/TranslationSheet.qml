import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai

// A short text (usually the selection) and its translation by the free web translator, one above the other;
// the source (auto-detect offered) and target languages, their swap. Every language change is written back
// to the settings, so the next sheet starts from it.
Item {
    id: root
    objectName: "translationSheet"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    // The controls take the reader sheet's colours, whatever the application's theme.
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }

    TranslationSheetModel { id: t }
    Component.onCompleted: {
        t.text = AiSheets.pending.text
        Qt.callLater(t.start)
    }
    function pick(source) {
        const popup = AiSheets.showLanguagePicker(root, source, source ? t.sourceLang : t.targetLang)
        popup.finished.connect(code => {
            if (!code)
                return
            if (source)
                t.pickSource(code)
            else
                t.pickTarget(code)
        })
    }

    width: parent ? parent.width : 420
    height: parent ? parent.height : 500

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: content
            x: 18
            width: root.width - 36
            topPadding: 8
            bottomPadding: 24
            spacing: 12
            SheetHandleBox {
                anchors.horizontalCenter: parent.horizontalCenter
                handleWidth: 36
                color: root.c.handle
            }
            Item {
                width: parent.width
                height: Math.max(title.implicitHeight, vocabSave.visible ? vocabSave.implicitHeight : 0)
                Text {
                    id: title
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.tr("readerTranslate")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: root.c.text
                }
                // A word or a short phrase can be kept with its translation.
                VocabSaveButton {
                    id: vocabSave
                    objectName: "translationVocabSave"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: t.wordSaveOffered
                    c: root.c
                    saved: t.wordSaved
                    active: t.wordSaveEnabled
                    onToggled: t.toggleWordSaved()
                }
            }
            Row {
                width: parent.width
                spacing: 8
                LangButton {
                    objectName: "sourceButton"
                    width: (parent.width - swapButton.width - 16) / 2
                    code: t.sourceLang
                    onTapped: root.pick(true)
                }
                Rectangle {
                    id: swapButton
                    objectName: "swapButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 18
                    readonly property bool on: t.canSwap
                    color: on ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.12) : root.c.surface
                    border.color: on ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.6) : root.c.border
                    Accessible.role: Accessible.Button
                    Accessible.name: root.tr("readerTranslateSwap")
                    AppIcon {
                        anchors.centerIn: parent
                        name: "swap_horiz"
                        size: 20
                        color: parent.on ? root.c.accent : root.c.textTertiary
                    }
                    ToolTip.visible: swapArea.containsMouse
                    ToolTip.text: root.tr("readerTranslateSwap")
                    MouseArea {
                        id: swapArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: parent.on
                        onClicked: t.swap()
                    }
                }
                LangButton {
                    objectName: "targetButton"
                    width: (parent.width - swapButton.width - 16) / 2
                    code: t.targetLang
                    onTapped: root.pick(false)
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: t.sourceLang === "auto" && t.detected !== ""
                width: parent.width
                text: root.tr("readerTranslateDetected", TranslationLanguages.flagFor(t.detected),
                              TranslationLanguages.labelFor(t.detected))
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                font.italic: true
                color: root.c.textSecondary
            }
            Caption { text: root.tr("readerTranslateSourceLabel") }
            TextEdit {
                width: parent.width
                text: t.text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: AppTheme.serifFamily
                font.pixelSize: 17
                color: root.c.text
            }
            Caption { text: root.tr("readerTranslateTranslationLabel") }
            TextEdit {
                objectName: "translatedText"
                visible: t.status === "result"
                width: parent.width
                text: t.translated
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: AppTheme.serifFamily
                font.pixelSize: 17
                color: root.c.accent
            }
            Text {
                objectName: "translationFailed"
                visible: t.status === "error"
                width: parent.width
                text: root.tr("readerTranslateFailed", t.errorText)
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                color: root.c.danger
            }
            Item {
                visible: t.status === "loading"
                width: parent.width
                height: 48
                StyledBusyIndicator {
                    anchors.centerIn: parent
                    running: parent.visible
                    Material.accent: root.c.accent
                }
            }
        }
    }

    component Caption: Text {
        textFormat: Text.PlainText
        topPadding: 6
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.letterSpacing: AppTheme.tracking(0.8, text)
        color: root.c.textTertiary
    }

    component LangButton: Rectangle {
        id: button
        property string code
        signal tapped()
        height: 42
        radius: 12
        color: root.c.surface
        border.color: root.c.border
        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Row {
            x: 10
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                textFormat: Text.PlainText
                id: flag
                anchors.verticalCenter: parent.verticalCenter
                text: TranslationLanguages.flagFor(button.code)
                font.pixelSize: 18
            }
            Text {
                textFormat: Text.PlainText
                id: label
                width: parent.width - flag.width - 30
                anchors.verticalCenter: parent.verticalCenter
                text: TranslationLanguages.labelFor(button.code)
                elide: Text.ElideRight
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.italic: button.code === "auto"
                color: button.code === "auto" ? root.c.accent : root.c.text
            }
            AppIcon { name: "expand_more"; size: 18; color: root.c.textSecondary; anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.tapped()
        }
    }
}
