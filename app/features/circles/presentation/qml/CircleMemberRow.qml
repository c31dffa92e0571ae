import QtQuick
import Velmora.Theme
import Velmora.Lamps
import Velmora.L10n

// One member of a circle: the lamp, the name and meta line, the line, the book, the answers, and for an
// unlit member who is not the user the spark button (or "Spark sent").
Item {
    id: row
    property var row: ({})
    property bool busy: false
    signal spark()
    signal open()
    implicitHeight: Math.max(body.height, lampGlyph.height) + 24
    Accessible.role: row.row.me ? Accessible.StaticText : Accessible.Button
    Accessible.name: row.row.name

    Rectangle {
        anchors.fill: parent
        visible: row.row.me === true
        color: Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.05)
    }
    MouseArea {
        anchors.fill: parent
        enabled: row.row.me !== true
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.open()
    }
    MiniLamp {
        id: lampGlyph
        objectName: "memberLamp"
        night: true
        x: 4
        y: 12
        size: 36
        lit: row.row.lit === true
        ember: row.row.sparked === true
    }
    Column {
        id: body
        anchors { left: lampGlyph.right; leftMargin: 12; right: side.left; rightMargin: 8 }
        y: 12
        spacing: 4
        Flow {
            width: parent.width
            spacing: 8
            Text {
                objectName: "memberName"
                text: row.row.name || ""
                textFormat: Text.PlainText
                font { family: AppTheme.sansFamily; pixelSize: 15; weight: Font.Medium }
                color: row.row.me ? LampsNight.accent : row.row.lit ? LampsNight.text : LampsNight.textSecondary
            }
            Text {
                height: parent.children[0].height
                verticalAlignment: Text.AlignVCenter
                text: row.row.meta || ""
                textFormat: Text.PlainText
                font: AppTheme.font(AppTheme.sansFamily, 11.5)
                color: LampsNight.textMuted
            }
        }
        Text {
            width: parent.width
            visible: (row.row.line || "") !== ""
            text: "“" + (row.row.line || "") + "”"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font { family: AppTheme.serifFamily; italic: true; pixelSize: 16 }
            color: LampsNight.text
        }
        Text {
            width: parent.width
            visible: (row.row.title || "") !== ""
            text: row.row.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: AppTheme.font(AppTheme.sansFamily, 12.5)
            color: LampsNight.textSecondary
        }
        Flow {
            width: parent.width
            spacing: 6
            visible: (row.row.chips || []).length > 0
            Repeater {
                model: row.row.chips || []
                delegate: Rectangle {
                    required property var modelData
                    height: 24
                    width: chip.implicitWidth + 16
                    radius: 12
                    color: modelData.mine ? Qt.rgba(LampsNight.accent.r, LampsNight.accent.g, LampsNight.accent.b, 0.16)
                                          : Qt.rgba(LampsNight.text.r, LampsNight.text.g, LampsNight.text.b, 0.07)
                    Text {
                        textFormat: Text.PlainText
                        id: chip
                        anchors.centerIn: parent
                        text: parent.modelData.label
                        font: AppTheme.font(AppTheme.sansFamily, 11.5)
                        color: parent.modelData.mine ? LampsNight.accent : LampsNight.textSecondary
                    }
                }
            }
        }
    }
    Item {
        id: side
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        width: row.row.showSpark ? Math.max(sparkButton.implicitWidth, sent.implicitWidth) : 0
        height: 34
        Text {
            textFormat: Text.PlainText
            id: sent
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: row.row.showSpark === true && row.row.sparked === true
            text: AppLocalizations.of.tr("circlesSparkSent")
            font { family: AppTheme.sansFamily; pixelSize: 12 }
            color: LampsNight.textMuted
        }
        CirclePillButton {
            id: sparkButton
            objectName: "sparkButton"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: row.row.showSpark === true && row.row.sparked !== true
            outlined: true
            minHeight: 34
            text: AppLocalizations.of.tr("circlesPassSpark")
            enabled: !row.busy && row.row.canSpark === true
            onClicked: row.spark()
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: LampsNight.hairline }
}
