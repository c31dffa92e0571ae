import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookCloud

// A book of the account's shelf that is not on this device, as a grid tile or a list row: its dimmed cover,
// a round state badge (waiting, ready, free, downloading with its ring) and the status line. A tap brings the
// book here; a long press or secondary click asks for its actions.
Item {
    id: card
    property var row: ({})
    property string layout: "grid"
    property real gutter: 16
    // The texts' sizes against the Books tab's (a shelf whose own cards are smaller passes less than 1).
    property real textScale: 1
    signal menuRequested(string bookKey)
    readonly property var facts: { BookCloudState.revision; return BookCloudState.card(row) }
    // The ring spins only while motion is allowed: not in e-ink, nor when the platform asks for reduced motion.
    readonly property bool animate: !AppColors.eink && !UiSwitches.animationsDisabled

    Accessible.role: Accessible.Button
    Accessible.name: facts.semantics || ""

    component Badge: Rectangle {
        id: badge
        property real diameter: 22
        width: diameter; height: diameter; radius: diameter / 2
        color: Qt.rgba(0.05, 0.05, 0.05, 0.8)
        readonly property bool ring: card.facts.state === "downloading" && (card.facts.fraction >= 0 || card.animate)
        ProgressRing {
            visible: badge.ring && card.facts.fraction >= 0
            anchors.fill: parent
            anchors.margins: badge.diameter * 0.2
            strokeWidth: 1.8
            value: Math.max(0, card.facts.fraction)
            progressColor: AppColors.accentText
            trackColor: Qt.rgba(AppColors.accentText.r, AppColors.accentText.g, AppColors.accentText.b, 0.25)
        }
        ProgressRing {
            objectName: "remoteBadgeSpinner"
            visible: badge.ring && card.facts.fraction < 0
            anchors.fill: parent
            anchors.margins: badge.diameter * 0.2
            strokeWidth: 1.8
            value: 0.25
            progressColor: AppColors.accentText
            trackColor: Qt.rgba(AppColors.accentText.r, AppColors.accentText.g, AppColors.accentText.b, 0.25)
            RotationAnimation on rotation {
                running: parent.visible
                Motion.answering: true
                Motion.governed: true
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 1100
            }
        }
        OutlinedGlyph {
            objectName: "remoteBadgeIcon"
            visible: !badge.ring
            anchors.centerIn: parent
            size: badge.diameter * 0.6
            color: AppColors.accentText
            // The states' outlined faces: the waiting cloud is an outline in the icon font itself, the free and
            // ready ones are drawn from their outlines; the still downloading icon stays as the font has it.
            filled: card.facts.state === "downloading"
            name: card.facts.state === "downloading" ? "downloading"
                : card.facts.state === "free" ? "download"
                : card.facts.state === "ready" ? "cloud_download" : "cloud_queue"
        }
    }

    component DimmedCover: Item {
        property real radius: 0
        NovelCoverImage {
            anchors.fill: parent
            radius: parent.radius
            opacity: 0.72
            localPath: card.row.coverPath || ""
            title: card.row.title || ""
            author: card.row.author || ""
            cacheWidth: 300
        }
    }

    Item {
        visible: card.layout === "grid"
        anchors.fill: parent
        HoverLift { anchors.fill: parent }
        Rectangle {
            id: coverBox
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: gridTitle.top; bottomMargin: 7 }
            radius: 6
            clip: true
            color: AppColors.surface
            DimmedCover { anchors.fill: parent; radius: parent.radius }
            FormatBadge { x: 6; y: 6; visible: (card.row.format || "").length > 0; text: (card.row.format || "").toUpperCase() }
            Badge { objectName: "remoteBadge"; anchors { top: parent.top; right: parent.right; margins: 6 } diameter: 22 }
        }
        Text {
            textFormat: Text.PlainText
            id: gridTitle
            anchors { left: parent.left; right: parent.right; bottom: gridStatus.top; bottomMargin: 2 }
            // The height grids reserve for a two-line title, scaled as this title's type is (set in points, it
            // grows with the screen's font resolution): the shelf's own 12-pixel titles get the same block.
            height: ComponentRules.gridTitleBlockHeight(fontInfo.pixelSize / 12)
            text: card.row.title || ""
            font.family: AppTheme.serifFamily
            font.pointSize: 12 * 0.75 * card.textScale // logical pixels at 96 dpi
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.25)
            color: AppColors.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            verticalAlignment: Text.AlignTop
            Accessible.ignored: true
        }
        Text {
            textFormat: Text.PlainText
            id: gridStatus
            objectName: "remoteStatus"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            text: card.facts.statusText || ""
            font.pointSize: 10 * 0.75 * card.textScale // logical pixels at 96 dpi
            color: AppColors.textMuted
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }

    Rectangle {
        visible: card.layout !== "grid"
        anchors.fill: parent
        color: listArea.pressed ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.08) : "transparent"
        RowLayout {
            anchors { fill: parent; leftMargin: card.gutter + 20; rightMargin: card.gutter + 20; topMargin: 12; bottomMargin: 12 }
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 52
                Layout.preferredHeight: 78
                radius: 4
                clip: true
                color: AppColors.surface
                DimmedCover { anchors.fill: parent; radius: parent.radius }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.row.title || ""
                    font.family: AppTheme.serifFamily
                    font.pointSize: 15 * 0.75 * card.textScale // logical pixels at 96 dpi
                    color: AppColors.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.row.author ? card.row.author : AppLocalizations.of.tr("booksUnknownAuthor")
                    color: AppColors.textSecondary
                    font.pointSize: 11 * 0.75 * card.textScale // logical pixels at 96 dpi
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Item { Layout.fillHeight: true }
                RowLayout {
                    spacing: 8
                    Badge { diameter: 18 }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: card.facts.statusText || ""
                        font.family: AppTheme.monoFamily
                        font.pointSize: 9 * 0.75 * card.textScale // logical pixels at 96 dpi
                        color: AppColors.textMuted
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    MouseArea {
        id: listArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                card.menuRequested(card.row.key)
            else
                BookCloudState.open(card.row.key)
        }
        onPressAndHold: card.menuRequested(card.row.key)
    }
}
