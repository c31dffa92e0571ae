import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Discover

// The add-source sheet's content: the address with catalogue suggestions, an optional name, and the add
// button. `popup` is the sheet presenting it; a successful save closes it.
Column {
    id: sheet
    objectName: "addSourceSheet"
    property var popup: null
    property string initialUrl
    property string initialDisplayName
    property bool autoFavorite: false
    property AddSourceSheetModel model: AddSourceSheetModel {}
    readonly property color errorColor: "#C97B6B"
    padding: 20
    spacing: 10

    function submit() { sheet.model.submit() }
    Component.onCompleted: {
        sheet.model.start(initialUrl, initialDisplayName, autoFavorite)
        address.text = initialUrl
        displayName.text = initialDisplayName
        if (initialUrl.length === 0)
            address.forceActiveFocus()
    }
    Connections {
        target: sheet.model
        function onAddressReplaced(text) {
            address.text = text
            address.cursorPosition = text.length
        }
        function onNameReplaced(text) { displayName.text = text }
        function onSaved() { if (sheet.popup) sheet.popup.done(true) }
    }

    SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
    DockPanelHeader {
        width: parent.width - sheet.leftPadding - sheet.rightPadding
        eyebrow: AppLocalizations.of.tr("discoverHeaderTitle")
        title: sheet.autoFavorite ? AppLocalizations.of.tr("discoverAddFavoriteSourcesTitle") : AppLocalizations.of.tr("discoverAddCustomSource")
    }
    Label {
        textFormat: Text.PlainText
        width: parent.width - sheet.leftPadding - sheet.rightPadding
        wrapMode: Text.Wrap
        text: sheet.autoFavorite ? AppLocalizations.of.tr("discoverAddFavoriteSourceSubtitle") : AppLocalizations.of.tr("discoverAddCustomSourceSheetSubtitle")
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
    }
    TextField {
        id: address
        objectName: "sourceUrlField"
        width: parent.width - sheet.leftPadding - sheet.rightPadding
        placeholderText: AppLocalizations.of.tr("discoverSourceUrlHint")
        Accessible.name: AppLocalizations.of.tr("discoverSourceUrlLabel")
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        color: AppColors.text
        placeholderTextColor: AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        leftPadding: 38
        rightPadding: 40
        topPadding: 11
        bottomPadding: 11
        background: Rectangle {
            radius: 10
            color: AppColors.surfaceRaised
            border.width: sheet.model.error !== "" || address.activeFocus ? 1.5 : 1
            border.color: sheet.model.error !== "" ? sheet.errorColor : address.activeFocus ? Qt.alpha(AppColors.accent, 0.7) : AppColors.border
            Behavior on border.color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
        }
        onTextEdited: sheet.model.editAddress(text)
        onCursorPositionChanged: if (activeFocus && text.length > 0 && text === sheet.model.address) sheet.model.editAddress(text)
        onAccepted: displayName.forceActiveFocus()
        KeyNavigation.tab: displayName
        AppIcon {
            name: "link"
            size: 18
            color: AppColors.textMuted
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        HeaderIconButton {
            objectName: address.text.length > 0 ? "sourceUrlClear" : "sourceUrlPaste"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 34
            implicitHeight: 34
            icon: address.text.length > 0 ? "close" : "content_paste"
            iconSize: 18
            color: address.text.length > 0 ? AppColors.textMuted : AppColors.accent
            tooltip: address.text.length > 0 ? AppLocalizations.of.tr("commonDelete") : AppLocalizations.of.tr("discoverPaste")
            onTapped: address.text.length > 0 ? sheet.model.clearAddress() : sheet.model.pasteFromClipboard()
        }
    }
    Label {
        textFormat: Text.PlainText
        objectName: "addSourceError"
        visible: sheet.model.error !== ""
        width: parent.width - sheet.leftPadding - sheet.rightPadding
        wrapMode: Text.Wrap
        text: sheet.model.error
        color: sheet.errorColor
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
    }
    Rectangle {
        objectName: "sourceSuggestions"
        visible: sheet.model.suggestions.length > 0
        width: parent.width - sheet.leftPadding - sheet.rightPadding
        height: suggestionColumn.implicitHeight + 8
        radius: 10
        color: AppColors.surfaceRaised
        border.color: AppColors.border
        border.width: 0.5
        Column {
            id: suggestionColumn
            y: 4
            width: parent.width
            Repeater {
                model: sheet.model.suggestions
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "suggestion_" + index
                    width: suggestionColumn.width
                    height: modelData.hasDisplayName ? 50 : 40
                    background: Rectangle { color: parent.down || parent.hovered ? AppColors.hairline : "transparent" }
                    onClicked: sheet.model.applySuggestion(index)
                    contentItem: RowLayout {
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 28
                            Layout.preferredHeight: 28
                            radius: 6
                            color: Qt.alpha(AppColors.accent, 0.12)
                            clip: true
                            Image {
                                id: icon
                                anchors.fill: parent
                                source: modelData.faviconUrl
                                visible: status === Image.Ready
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                            }
                            Label {
                                textFormat: Text.PlainText
                                visible: !icon.visible
                                anchors.centerIn: parent
                                text: modelData.letter
                                color: AppColors.accentInk
                                font.family: AppTheme.serifFamily
                                font.bold: true
                                font.pixelSize: 14
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.name; elide: Text.ElideRight; color: AppColors.text; font.family: AppTheme.sansFamily; font.pixelSize: 14 }
                            Label { textFormat: Text.PlainText; visible: modelData.hasDisplayName; Layout.fillWidth: true; text: modelData.host; elide: Text.ElideRight; color: AppColors.textMuted; font.family: AppTheme.monoFamily; font.pixelSize: 11 }
                        }
                        AppIcon { name: "north_west"; size: 16; color: AppColors.textMuted }
                    }
                }
            }
        }
    }
    TextField {
        id: displayName
        objectName: "sourceNameField"
        width: parent.width - sheet.leftPadding - sheet.rightPadding
        placeholderText: AppLocalizations.of.tr("discoverDisplayNameHint")
        Accessible.name: AppLocalizations.of.tr("discoverDisplayNameLabel")
        color: AppColors.text
        placeholderTextColor: AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        leftPadding: 38
        topPadding: 11
        bottomPadding: 11
        background: Rectangle {
            radius: 10
            color: AppColors.surfaceRaised
            border.width: displayName.activeFocus ? 1.5 : 1
            border.color: displayName.activeFocus ? Qt.alpha(AppColors.accent, 0.7) : AppColors.border
        }
        onTextChanged: sheet.model.displayName = text
        onAccepted: sheet.submit()
        AppIcon {
            name: "label"
            size: 18
            color: AppColors.textMuted
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item { width: 1; height: 4 }
    Button {
        id: primary
        objectName: "addSourceSubmit"
        width: parent.width - sheet.leftPadding - sheet.rightPadding
        height: 46
        topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
        readonly property string label: sheet.autoFavorite ? AppLocalizations.of.tr("discoverAddAndFavorite") : AppLocalizations.of.tr("discoverAddSourceButton")
        Accessible.name: label
        enabled: !sheet.model.saving
        background: Rectangle { radius: 12; color: AppColors.accent; opacity: primary.enabled ? 1 : 0.7 }
        contentItem: Item {
            Label {
                textFormat: Text.PlainText
                visible: !sheet.model.saving
                anchors.centerIn: parent
                text: primary.label
                color: AppColors.onAccent
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            StyledBusyIndicator {
                visible: sheet.model.saving
                running: visible
                anchors.centerIn: parent
                width: 22
                height: 22
            }
        }
        onClicked: sheet.submit()
    }
}
