import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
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

    Item {
        width: parent.width
        height: body.height
        clip: true
        Text {
            id: body
            objectName: "synopsisText"
            width: parent.width
            text: root.cleanText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: root.collapsed ? 4 : 1000000
            elide: Text.ElideRight
            font.family: AppTheme.serifFamily
            font.pixelSize: 15
            font.italic: true
            lineHeight: 1.3
            color: AppColors.textSecondary
        }
        Rectangle {
            visible: root.collapsed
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
