import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai

// The one sheet through which a language for translation is chosen: the table (with "Auto-detect" first when
// offered), narrowed by typing; a tapped row closes the sheet with its code. It stores nothing.
Item {
    id: root
    objectName: "languagePicker"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    // The controls take the reader sheet's colours, whatever the application's theme.
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    property bool includeAutoDetect: false
    property string currentCode: ""
    property string query: ""
    Component.onCompleted: {
        includeAutoDetect = AiSheets.pending.includeAutoDetect
        currentCode = AiSheets.pending.currentCode
        search.forceActiveFocus()
    }
    readonly property var rows: TranslationLanguages.rows(query, includeAutoDetect)

    width: parent ? parent.width : 420
    height: parent ? parent.height : 600

    Column {
        id: top
        x: 16
        width: root.width - 32
        topPadding: 8
        spacing: 10
        SheetHandleBox {
            anchors.horizontalCenter: parent.horizontalCenter
            handleWidth: 36
            color: root.c.handle
        }
        Item {
            width: parent.width
            height: 36
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("readerChooseLanguage")
                font.family: AppTheme.sansFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: root.c.text
            }
            ToolButton {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "close"; size: 20; color: root.c.textSecondary }
                Accessible.name: AppLocalizations.of.tr("commonDismiss")
                onClicked: Sheets.close(root, null)
            }
        }
        Rectangle {
            width: parent.width
            height: 42
            radius: 12
            color: root.c.surface
            border.color: root.c.border
            AppIcon {
                id: searchIcon
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: root.c.textTertiary
            }
            TextField {
                id: search
                objectName: "languageSearch"
                anchors.left: searchIcon.right
                anchors.leftMargin: 6
                anchors.right: clear.left
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: AppLocalizations.of.tr("readerLanguageSearchHint")
                // The hint in the sheet's own muted text colour (the control theme's would not match the sheet).
                placeholderTextColor: root.c.textTertiary
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                color: root.c.text
                background: null
                onTextChanged: root.query = text
            }
            ToolButton {
                id: clear
                objectName: "clearSearch"
                visible: root.query !== ""
                width: visible ? 36 : 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "close"; size: 18; color: root.c.textTertiary }
                onClicked: { search.text = ""; root.query = "" }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        visible: root.rows.length === 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.height + 40
        text: AppLocalizations.of.tr("readerLanguageNoMatches")
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        color: root.c.textSecondary
    }

    ListView {
        id: list
        objectName: "languageList"
        anchors.top: top.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        x: 16
        width: root.width - 32
        clip: true
        spacing: 2
        model: root.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: row
            required property var modelData
            objectName: "lang-" + modelData.code
            readonly property bool selected: modelData.code === root.currentCode
            width: list.width
            height: 44
            radius: 10
            color: selected ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.1) : "transparent"
            Behavior on color { ColorAnimation { duration: 200 } }
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.selected: selected
            Text {
                textFormat: Text.PlainText
                id: flag
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.flag
                font.pixelSize: 20
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: flag.right
                anchors.leftMargin: 10
                anchors.right: code.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.label
                elide: Text.ElideRight
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: row.selected ? Font.DemiBold : Font.Normal
                color: row.selected ? root.c.accent : root.c.text
            }
            Text {
                textFormat: Text.PlainText
                id: code
                anchors.right: mark.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.code.toUpperCase()
                font.family: AppTheme.monoFamily
                font.pixelSize: 12
                color: root.c.textTertiary
            }
            AppIcon {
                id: mark
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: row.selected
                width: visible ? 20 : 0
                name: "check"
                size: 20
                color: root.c.accent
            }
            MouseArea {
                anchors.fill: parent
                onClicked: Sheets.close(root, row.modelData.code)
            }
        }
    }
}
