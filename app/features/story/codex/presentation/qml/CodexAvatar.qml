import QtQuick
import Qt5Compat.GraphicalEffects
import Velmora.Theme

// The round portrait of a codex entry, or its initial when there is no portrait or it cannot be read.
Item {
    id: root
    property var entry: ({})
    property real radius: 22
    property var colors: ({})
    property color accent: colors.accent || "#a0703c"
    width: radius * 2
    height: radius * 2

    function initialOf(name) {
        if (!name)
            return ""
        // The first user-perceived character: a base letter and the marks that follow it.
        const match = name.match(/^(?:[\uD800-\uDBFF][\uDC00-\uDFFF]|.)[\u0300-\u036f\u1ab0-\u1aff\u20d0-\u20ff\ufe20-\ufe2f]*/)
        return (match ? match[0] : name.charAt(0)).toUpperCase()
    }

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: root.radius
        color: Qt.tint(root.colors.bg || "white", Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.16))
        Text {
            textFormat: Text.PlainText
            objectName: "codexInitial"
            anchors.centerIn: parent
            visible: portrait.status !== Image.Ready
            text: root.initialOf(root.entry.name)
            color: root.accent
            font.family: AppTheme.serifFamily
            font.italic: true
            font.weight: Font.Medium
            font.pointSize: Math.max(0.75, root.radius * 0.85 * 0.75) // 0.85 r logical pixels at 96 dpi
        }
    }
    Image {
        id: portrait
        objectName: "codexPortrait"
        anchors.fill: parent
        visible: false
        source: root.entry.portrait || ""
        fillMode: Image.PreserveAspectCrop
        verticalAlignment: Image.AlignTop // the upper part of a picture, usually the face, stays in view
        sourceSize.width: Math.round(root.radius * 2 * Screen.devicePixelRatio)
        asynchronous: true
    }
    OpacityMask {
        anchors.fill: parent
        visible: portrait.status === Image.Ready
        source: portrait
        maskSource: disc
        Accessible.ignored: true
    }
}
