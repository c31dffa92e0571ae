import QtQuick
import Velmora.Theme

// A row's title and, when there is one, its subtitle, in the AI sheet's colours.
Column {
    id: rowText
    // The sheet's colours.
    property var c
    property string title
    property string subtitle
    spacing: 2
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: parent.title
        wrapMode: Text.Wrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        font.weight: Font.Medium
        color: rowText.c.text
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        visible: text !== ""
        text: parent.subtitle
        wrapMode: Text.Wrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        color: rowText.c.textSecondary
    }
}
