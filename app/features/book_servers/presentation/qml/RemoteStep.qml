import QtQuick
import QtQuick.Layouts
import Velmora.Theme

// A numbered step: the numeral in italic serif in the accent colour, then its body filling the width.
RowLayout {
    id: step
    property string numeral
    default property alias body: holder.data
    spacing: 0
    Text {
        textFormat: Text.PlainText
        Layout.preferredWidth: 26
        Layout.alignment: Qt.AlignTop
        text: step.numeral
        font: AppTheme.font(AppTheme.serifFamily, 18)
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.15)
        color: AppColors.accentInk
        Component.onCompleted: font.italic = true
    }
    Item {
        id: holder
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        implicitHeight: childrenRect.height
        onWidthChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = width
        }
        Component.onCompleted: widthChanged()
    }
}
