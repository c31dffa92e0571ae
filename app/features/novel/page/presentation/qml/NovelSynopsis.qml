import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Novel.Page

// The synopsis in italic serif: cut at 4 lines with "Show more" when it runs past 4 lines or 280 characters,
// and "Show original"/"Show translation" when the novel has a translation.
Column {
    id: root
    objectName: "synopsis"
    property string synopsis
    property string translatedSynopsis: ""
    property bool showOriginal: false
    property bool canToggleTranslation: false
    property bool expanded: false
    readonly property string cleanText: NovelPageRules.cleanSynopsis(synopsis, translatedSynopsis)
    readonly property bool needsToggle: NovelPageRules.synopsisNeedsToggle(cleanText)
    readonly property bool collapsed: needsToggle && !expanded
    signal toggleTranslation()
    spacing: 8

    // Collapsed and whole text are two layers that cross-fade, while the box grows or shrinks to the one shown.
    Item {
        id: box
        readonly property int fadeMs: UiSwitches.animationsDisabled ? 0 : 200
        width: parent.width
        height: root.collapsed ? cut.height : body.height
        clip: true
        Behavior on height { enabled: box.fadeMs > 0; NumberAnimation { duration: box.fadeMs; easing.type: Easing.InOutQuad } }
        component SynopsisText: Text {
            width: parent.width
            text: root.cleanText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 15
            font.italic: true
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.3)
            color: AppColors.textSecondary
            Behavior on opacity { enabled: box.fadeMs > 0; NumberAnimation { duration: box.fadeMs } }
        }
        SynopsisText {
            id: cut
            objectName: "synopsisCut"
            maximumLineCount: 4
            opacity: root.collapsed ? 1 : 0
            visible: opacity > 0
        }
        SynopsisText {
            id: body
            objectName: "synopsisText"
            opacity: root.collapsed ? 0 : 1
            visible: opacity > 0
        }
        Rectangle {
            opacity: cut.opacity
            visible: opacity > 0
            anchors.bottom: parent.bottom
            width: parent.width
            height: 28
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0) }
                GradientStop { position: 1; color: AppColors.background }
            }
        }
    }
    Row {
        visible: root.needsToggle || root.canToggleTranslation
        spacing: 8
        Text {
            textFormat: Text.PlainText
            objectName: "synopsisMore"
            visible: root.needsToggle
            text: AppLocalizations.of.tr(root.expanded ? "libraryShowLess" : "libraryShowMore")
            font: AppTheme.font(AppTheme.sansFamily, 13, 500)
            color: AppColors.accentInk
            TapHandler { onTapped: root.expanded = !root.expanded }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        Text {
            textFormat: Text.PlainText
            visible: root.needsToggle && root.canToggleTranslation
            text: "·"
            font: AppTheme.font(AppTheme.sansFamily, 13)
            color: AppColors.textMuted
        }
        Text {
            textFormat: Text.PlainText
            objectName: "synopsisTranslation"
            visible: root.canToggleTranslation
            text: AppLocalizations.of.tr(root.showOriginal ? "libraryShowTranslation" : "libraryShowOriginal")
            font: AppTheme.font(AppTheme.sansFamily, 13, 500)
            color: AppColors.accentInk
            TapHandler { onTapped: root.toggleTranslation() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
