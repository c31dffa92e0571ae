import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Ai
import Velmora.Story.Notes
import Velmora.Story.Codex

// Everything the companion knows of one codex entry up to the reader's chapter: portrait, names, the reader's
// note, the profile (written quietly when none is stored) and the links.
Flickable {
    id: root
    objectName: "codexProfileSheet"
    readonly property var args: StoryCodexSheets.pending
    readonly property var c: Sheets.colorsOf(args.colors)
    readonly property color accent: args.accent
    readonly property alias model: p
    Material.foreground: c.text
    Material.accent: accent
    Material.background: c.surface
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    function over(color, alpha) { return Qt.tint(c.bg, Qt.rgba(color.r, color.g, color.b, alpha)) }
    // Closes this sheet, then acts.
    function closeThen(action) {
        Sheets.close(root, null)
        action()
    }
    function editNote() {
        const live = p.liveNote
        const has = live.name !== undefined
        const popup = StoryNoteSheets.showCharacterNoteSheet(root, {
            familyKey: root.args.familyKey, colors: () => root.c,
            chapterIdx: p.horizonChapter - 1, name: has ? live.name : p.entry.name, existing: has ? live : null
        })
        popup.finished.connect(result => { if (root) p.noteClosed(result) })
    }
    function writeProfile() {
        if (p.write(true) === "settings")
            AiSheets.openAiSettings(root, false)
    }

    CodexProfileModel { id: p }
    Component.onCompleted: p.start(args.people, args.entryKey)

    width: parent ? parent.width : 520
    implicitHeight: Math.min(Sheets.contentRoom(root, Window.window), content.implicitHeight)
    contentHeight: content.implicitHeight
    clip: true
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds

    component LinkRow: ItemDelegate {
        id: link
        property string label: ""
        property string value: ""
        Layout.fillWidth: true
        implicitHeight: Math.max(48, implicitContentHeight + 16)
        leftPadding: 20
        rightPadding: 20
        contentItem: RowLayout {
            Text {
                textFormat: Text.PlainText
                text: link.label
                color: root.c.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: link.value + " \u203a"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.accent
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
            }
        }
        background: Rectangle {
            color: link.hovered ? root.over(root.accent, 0.06) : "transparent"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.c.divider }
        }
    }

    ColumnLayout {
        id: content
        width: root.width
        spacing: 12
        Item { implicitHeight: 4 }
        SheetHandleBox { Layout.alignment: Qt.AlignHCenter; shown: !Sheets.inStripPanel(root) }
        CodexAvatar {
            Layout.alignment: Qt.AlignHCenter
            entry: p.entry
            radius: 42
            colors: root.c
            accent: root.accent
        }
        Text {
            objectName: "codexProfileName"
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20
            horizontalAlignment: Text.AlignHCenter
            text: p.entry.name || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.c.text
            font.family: AppTheme.serifFamily
            font.pixelSize: 30
            font.weight: Font.Medium
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20
            objectName: "codexAliases"
            visible: (p.entry.aliases || []).length > 0
            horizontalAlignment: Text.AlignHCenter
            text: (p.entry.aliases || []).join(" \u00b7 ")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.c.textSecondary
            font.family: AppTheme.sansFamily
            font.pointSize: 12.5 * 0.75 // 12.5 logical pixels at 96 dpi
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: asOf.implicitWidth + 24
            implicitHeight: 26
            radius: 13
            color: root.over(root.accent, 0.12)
            Text {
                textFormat: Text.PlainText
                id: asOf
                objectName: "codexAsOf"
                anchors.centerIn: parent
                text: root.tr("storyCodexAsOf", p.horizonChapter)
                color: root.accent
                font.family: AppTheme.monoFamily
                font.pointSize: 11.5 * 0.75 // 11.5 logical pixels at 96 dpi
            }
        }

        // The reader's note.
        Rectangle {
            objectName: "codexNoteCard"
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20
            visible: (p.liveNote.note || "").trim() !== ""
            implicitHeight: noteColumn.implicitHeight + 28
            radius: 14
            color: root.over(root.accent, 0.07)
            border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.28)
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.editNote() }
            ColumnLayout {
                id: noteColumn
                anchors.fill: parent
                anchors.margins: 14
                spacing: 6
                RowLayout {
                    AppIcon { name: "edit_note"; size: 16; color: root.accent }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: root.tr("characterNoteYours")
                        color: root.accent
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        font.weight: 600
                        font.letterSpacing: AppTheme.tracking(0.2, text)
                    }
                    ToolButton {
                        objectName: "codexNoteEdit"
                        contentItem: AppIcon { name: "edit"; size: 18; color: root.accent }
                        ToolTip.visible: hovered
                        ToolTip.text: root.tr("characterNoteEdit")
                        onClicked: root.editNote()
                    }
                }
                Text {
                    objectName: "codexNoteText"
                    Layout.fillWidth: true
                    text: (p.liveNote.note || "").trim()
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    color: root.c.text
                    font.family: AppTheme.serifFamily
                    font.pointSize: 16.5 * 0.75 // 16.5 logical pixels at 96 dpi
                }
            }
        }
        IconTextButton {
            objectName: "codexNoteAdd"
            Layout.leftMargin: 12
            visible: (p.liveNote.note || "").trim() === ""
            Material.foreground: root.accent
            glyph: "edit_note"
            text: root.tr(p.liveNote.name !== undefined ? "characterNoteEdit" : "characterNoteAdd")
            onClicked: root.editNote()
        }

        // The profile.
        RowLayout {
            Layout.leftMargin: 20; Layout.rightMargin: 20
            visible: p.writing
            spacing: 10
            OndrelMascot { size: 28; mood: OndrelMascotItem.Thinking; animate: true }
            Text {
                textFormat: Text.PlainText
                objectName: "codexWriting"
                text: root.tr("storyCodexWriting")
                font.italic: true
                color: root.c.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
            }
        }
        Text {
            objectName: "codexProfileText"
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20
            visible: !p.writing && text !== ""
            text: p.profileText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.55)
            color: root.c.text
            font.family: AppTheme.serifFamily
            font.pixelSize: 17
        }
        Text {
            objectName: "codexProfileError"
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20
            visible: p.errorText !== ""
            text: p.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.c.textSecondary
            font.family: AppTheme.sansFamily
            font.pointSize: 12.5 * 0.75 // 12.5 logical pixels at 96 dpi
        }
        Button {
            objectName: "codexWrite"
            Layout.leftMargin: 12
            visible: p.offerWrite
            flat: true
            font.capitalization: Font.MixedCase
            font.weight: 600
            Material.foreground: root.accent
            text: p.stale ? root.tr("storyCodexUpdateProfile", p.horizonChapter) : root.tr("storyCodexWriteProfile")
            onClicked: root.writeProfile()
        }

        // The links.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 0
            Rectangle { Layout.fillWidth: true; height: 1; color: root.c.divider }
            LinkRow {
                objectName: "codexFirstMet"
                visible: p.entry.firstSeen >= 0
                label: root.tr("storyCodexFirstMet")
                value: root.tr("storyGoToChapter", p.entry.firstSeen + 1)
                onClicked: { const i = p.entry.firstSeen; const go = root.args.onJump; root.closeThen(() => go(i)) }
            }
            LinkRow {
                objectName: "codexEveryScene"
                label: root.tr("storyCodexEveryScene")
                value: p.entry.mentions > 0 ? root.tr("storyCatchUpChapters", p.entry.mentions) : ""
                onClicked: { const n = p.entry.name; const go = root.args.onSearch; root.closeThen(() => go(n)) }
            }
            LinkRow {
                objectName: "codexOftenWith"
                visible: p.oftenWith.length > 0
                label: root.tr("storyCodexOftenWith")
                value: p.oftenWith.join(", ")
                onClicked: { const k = p.firstPartnerKey(); const go = root.args.onOpen; root.closeThen(() => go(k)) }
            }
        }
        Button {
            objectName: "codexAskAbout"
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 20
            Layout.preferredHeight: 48
            topInset: 0; bottomInset: 0 // the face fills the height given, not the style's 6-pixel insets
            visible: p.remoteEnabled
            flat: false
            font.capitalization: Font.MixedCase
            Material.foreground: root.accent
            background: Rectangle { radius: height / 2; color: "transparent"; border.color: root.accent }
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                OndrelMascot { size: 22; mood: OndrelMascotItem.Idle; animate: false }
                Text {
                    text: root.tr("storyCodexAskAbout", p.entry.name || "")
                    textFormat: Text.PlainText
                    color: root.accent
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    font.weight: 600
                }
                Item { Layout.fillWidth: true }
            }
            onClicked: { const n = p.entry.name; const go = root.args.onAsk; root.closeThen(() => go(n)) }
        }
    }
}
