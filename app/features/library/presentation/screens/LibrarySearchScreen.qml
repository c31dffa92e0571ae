import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Library
import Velmora.Components

// The library search: a search field with a Cancel button over one list of sections, rows and notes that
// the controller builds (every text comes from it); taps go back to the controller.
Item {
    id: root
    required property LibrarySearchController controller
    // The controller asks for the field when it opens, before this view is made: take the keyboard once the
    // view is up, so typing goes to the search at once.
    Component.onCompleted: Qt.callLater(() => { if (field) field.forceActiveFocus() })

    Connections {
        target: root.controller
        function onFocusField() { field.forceActiveFocus() }
        function onUnfocusField() { field.focus = false }
        function onTextChanged() {
            if (field.text !== root.controller.text)
                field.text = root.controller.text
        }
    }

    component Cover: NovelCoverImage {
        property var source: ({})
        coverUrl: source.coverUrl || ""
        cdnCoverUrl: source.cdnCoverUrl || ""
        localPath: source.localPath || ""
        title: source.title || ""
        author: source.author || ""
        height: width * 1.5
        cacheWidth: 120
        iconSize: 16
        errorIconSize: 14
    }

    component Marked: Text {
        property var parts: ["", "", ""]
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        color: AppColors.text
        function esc(s) { return ComponentRules.escaped(s) }
        text: esc(parts[0]) + (parts[1].length > 0
              ? "<font color=\"" + AppColors.accent + "\"><b>" + esc(parts[1]) + "</b></font>" : "") + esc(parts[2])
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            // The field in a rounded box: the search icon, the text, and a clear button while there is text.
            Rectangle {
                objectName: "librarySearchBox"
                Layout.fillWidth: true
                implicitHeight: 44
                radius: 12
                color: AppColors.surfaceRaised
                border.width: 0.5
                border.color: AppColors.hairline
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 6
                    spacing: 8
                    AppIcon { name: "search"; size: 18; color: AppColors.textMuted }
                    TextField {
                        id: field
                        objectName: "librarySearchField"
                        Layout.fillWidth: true
                        placeholderText: AppLocalizations.of.tr("librarySearchHint")
                        placeholderTextColor: AppColors.textMuted
                        color: AppColors.text
                        background: Item {}
                        leftPadding: 0
                        rightPadding: 0
                        inputMethodHints: Qt.ImhNoPredictiveText
                        // The controller may hold an initial query from before this view existed.
                        Component.onCompleted: text = root.controller.text
                        onTextEdited: root.controller.textEdited(text)
                        onAccepted: root.controller.submit(text)
                    }
                    ToolButton {
                        objectName: "librarySearchClear"
                        visible: field.text.length > 0
                        implicitWidth: 32
                        implicitHeight: 32
                        ToolTip.visible: hovered
                        ToolTip.text: AppLocalizations.of.tr("storyAskClear")
                        Accessible.name: AppLocalizations.of.tr("storyAskClear")
                        contentItem: AppIcon { name: "close"; size: 18; color: AppColors.textMuted }
                        onClicked: root.controller.clearField()
                    }
                }
            }
            Button {
                font.capitalization: Font.MixedCase
                flat: true
                text: AppLocalizations.of.tr("backupCancel")
                onClicked: root.controller.closeRequested()
            }
        }

        AppProgressBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            opacity: root.controller.progressVisible ? 1 : 0
            value: root.controller.progressValue
        }

        ListView {
            id: list
            objectName: "librarySearchList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.controller.rows
            onMovementStarted: field.focus = false
            delegate: Loader {
                required property var modelData
                width: ListView.view.width
                sourceComponent: {
                    switch (modelData.kind) {
                    case "section": case "recentHeader": return sectionRow
                    case "entry": return entryRow
                    case "chapter": return chapterRow
                    case "groupHeader": return groupRow
                    case "hit": return hitRow
                    case "seeAll": return seeAllRow
                    case "recent": return recentRow
                    default: return noteRow
                    }
                }
                property var row: modelData
            }
        }
    }

    Component {
        id: sectionRow
        RowLayout {
            width: parent ? parent.width : 0
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.margins: 12
                text: row.text
                color: AppColors.textMuted
                font.bold: true
                Accessible.role: Accessible.Heading
            }
            Button {
                font.capitalization: Font.MixedCase
                visible: row.kind === "recentHeader"
                flat: true
                text: row.action || ""
                onClicked: root.controller.clearRecents()
            }
        }
    }
    Component {
        id: noteRow
        Label {
            textFormat: Text.PlainText
            width: parent ? parent.width : 0
            padding: 12
            wrapMode: Text.Wrap
            text: row.text
            color: AppColors.textMuted
        }
    }
    Component {
        id: recentRow
        ItemDelegate {
            width: parent ? parent.width : 0
            Accessible.name: row.text
            onClicked: root.controller.useRecent(row.text)
            contentItem: RowLayout {
                spacing: 12
                AppIcon { name: "history"; size: 18; color: AppColors.textMuted }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: row.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
    Component {
        id: entryRow
        ItemDelegate {
            width: parent ? parent.width : 0
            Accessible.name: row.a11y
            onClicked: root.controller.openEntry(row.index)
            contentItem: RowLayout {
                spacing: 12
                Cover { source: row.cover; Layout.preferredWidth: 40; Layout.preferredHeight: 60 }
                Column {
                    Layout.fillWidth: true
                    Marked { width: parent.width; parts: row.title; maximumLineCount: 2 }
                    Row {
                        Marked { parts: row.author; color: AppColors.textMuted }
                        Text { textFormat: Text.PlainText; text: row.kindLabel; color: AppColors.textMuted }
                    }
                }
            }
        }
    }
    Component {
        id: chapterRow
        ItemDelegate {
            width: parent ? parent.width : 0
            Accessible.name: row.a11y
            onClicked: root.controller.openChapter(row.index)
            contentItem: RowLayout {
                spacing: 12
                AppIcon { name: "article"; size: 18; color: AppColors.textMuted; Layout.alignment: Qt.AlignTop }
                Column {
                    Layout.fillWidth: true
                    Marked { width: parent.width; parts: row.title; maximumLineCount: 2 }
                    Label { textFormat: Text.PlainText; text: row.detail; color: AppColors.textMuted }
                }
            }
        }
    }
    Component {
        id: groupRow
        RowLayout {
            width: parent ? parent.width : 0
            Accessible.role: Accessible.Heading
            Accessible.name: row.a11y
            Cover { source: row.cover; Layout.leftMargin: 12; Layout.topMargin: 8; Layout.preferredWidth: 24; Layout.preferredHeight: 36 }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.margins: 12
                text: row.title
                elide: Text.ElideRight
                font.family: row.serif ? AppTheme.serifFamily : AppTheme.sansFamily
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, row.serif ? 1.2 : 1)
                font.italic: row.serif
                font.pixelSize: row.serif ? 19 : 16
                font.weight: row.serif ? Font.Medium : Font.DemiBold
            }
            Label { textFormat: Text.PlainText; text: row.count; color: AppColors.textMuted; Layout.rightMargin: 12 }
        }
    }
    Component {
        id: hitRow
        ItemDelegate {
            width: parent ? parent.width : 0
            Accessible.name: row.a11y
            onClicked: root.controller.openHit(row.group, row.hit)
            contentItem: RowLayout {
                Label { textFormat: Text.PlainText; text: row.chapter; color: AppColors.textMuted; Layout.preferredWidth: 56 }
                Marked { Layout.fillWidth: true; parts: row.snippet; maximumLineCount: 3 }
            }
        }
    }
    Component {
        id: seeAllRow
        Button {
            font.capitalization: Font.MixedCase
            flat: true
            text: row.text
            onClicked: root.controller.seeAll(row.group)
        }
    }
}
