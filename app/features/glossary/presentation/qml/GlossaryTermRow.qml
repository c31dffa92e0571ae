import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// One glossary term: the rendering, then the original, its kind and where it was first met; at the end a
// "new" badge, a lock for a term the reader set, or the view the host gives (`trailing`).
Item {
    id: row
    property var term: ({})
    property var c: ({})
    property bool dimmed: false
    property Component trailing: null
    signal tapped()
    implicitHeight: 58
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }

    MouseArea {
        anchors.fill: parent
        enabled: !row.dimmed
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.tapped()
    }
    Column {
        anchors.left: parent.left
        anchors.right: end.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: row.term.target || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: row.dimmed ? row.c.textTertiary : row.c.text
        }
        Text {
            width: parent.width
            text: {
                let line = (row.term.source || "") + "  ·  " + (row.term.kindKey ? row.tr(row.term.kindKey) : "")
                if (row.term.firstChapter > 0)
                    line += " · " + row.tr("glossaryFirstSeen", row.term.firstChapter)
                return line
            }
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: row.c.textSecondary
        }
    }
    Item {
        id: end
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
        Loader { sourceComponent: row.trailing }
        Rectangle {
            objectName: "glossaryNewBadge"
            visible: !row.trailing && !!row.term.unseen
            width: badgeText.implicitWidth + 14
            height: 20
            radius: 10
            color: Qt.rgba(row.c.accent.r, row.c.accent.g, row.c.accent.b, 0.16)
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                text: row.tr("glossaryNewBadge")
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: row.c.accent
            }
        }
        AppIcon {
            visible: !row.trailing && !row.term.unseen && !!row.term.locked
            name: "lock"
            size: 16
            color: row.c.textTertiary
            Accessible.name: row.tr("glossaryLockedLabel")
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: row.c.divider }
}
