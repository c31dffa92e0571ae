import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Wallet
import Velmora.Components
import Velmora.L10n

// One pass as a ticket: the discount tag, the length, a perforation with half-round notches, then the price and
// the best-value mark on the stub.
AbstractButton {
    id: ticket
    property var option: ({})
    property color accentInk: WalletInk.ink
    readonly property bool selected: option.selected === true
    implicitHeight: 150
    objectName: "adFreeOption_" + (option.id || "")
    // The chosen ticket grows to full size and the others shrink, over 140 ms on the standard ease-out curve.
    scale: 0.97
    Component.onCompleted: scale = selected ? 1.0 : 0.97
    onSelectedChanged: {
        grow.to = selected ? 1.0 : 0.97
        grow.restart()
    }
    NumberAnimation {
        id: grow
        objectName: "ticketGrow"
        target: ticket
        property: "scale"
        duration: UiSwitches.animationsDisabled ? 0 : 140
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }
    Accessible.role: Accessible.Button
    Accessible.name: option.accessible || ""
    Accessible.selected: selected

    background: Canvas {
        id: canvas
        readonly property color fill: ticket.selected ? WalletInk.wash(0.12) : AppColors.surface
        readonly property color stroke: ticket.selected ? WalletInk.accent : AppColors.hairline
        readonly property real strokeWidth: ticket.selected ? 1.5 : 0.75
        readonly property color perforation: ticket.selected ? WalletInk.line(0.7)
                                                             : Qt.rgba(AppColors.hairline.r, AppColors.hairline.g, AppColors.hairline.b, 1)
        onFillChanged: requestPaint()
        onStrokeChanged: requestPaint()
        onPerforationChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            const w = width, h = height, r = 14, y = h - 63, n = 7
            ctx.reset()
            ctx.beginPath()
            ctx.moveTo(r, 0)
            ctx.lineTo(w - r, 0)
            ctx.arcTo(w, 0, w, r, r)
            ctx.lineTo(w, y - n)
            ctx.arc(w, y, n, -Math.PI / 2, Math.PI / 2, true)
            ctx.lineTo(w, h - r)
            ctx.arcTo(w, h, w - r, h, r)
            ctx.lineTo(r, h)
            ctx.arcTo(0, h, 0, h - r, r)
            ctx.lineTo(0, y + n)
            ctx.arc(0, y, n, Math.PI / 2, -Math.PI / 2, true)
            ctx.lineTo(0, r)
            ctx.arcTo(0, 0, r, 0, r)
            ctx.closePath()
            ctx.fillStyle = fill
            ctx.fill()
            ctx.lineWidth = strokeWidth
            ctx.strokeStyle = stroke
            ctx.stroke()
            ctx.beginPath()
            ctx.lineWidth = 1
            ctx.lineCap = "round"
            ctx.strokeStyle = perforation
            for (let x = 12; x < w - 12; x += 7) {
                ctx.moveTo(x, y)
                ctx.lineTo(Math.min(x + 3, w - 12), y)
            }
            ctx.stroke()
        }
    }
    contentItem: Item {
        Rectangle {
            visible: (ticket.option.discount || "") !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: tag.implicitWidth + 10
            height: 18
            radius: 4
            color: WalletInk.wash(0.16)
            Text { textFormat: Text.PlainText; id: tag; anchors.centerIn: parent; text: ticket.option.discount || ""; font: AppTheme.font(AppTheme.monoFamily, 10, 700); color: ticket.accentInk }
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            y: 34
            width: parent.width - 12
            height: ticket.height - 63 - 34
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: ticket.option.label || ""
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: AppTheme.font(AppTheme.serifFamily, 21, 500)
            color: AppColors.text
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: ticket.height - 63 + 12
            height: 22
            spacing: 4
            CoinIcon { size: 14; anchors.verticalCenter: parent.verticalCenter }
            // A long price shrinks to the ticket's width rather than running past its edges.
            Text {
                objectName: "ticketPrice"
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, ticket.width - 12 - 14 - 4)
                height: 22
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                text: ticket.option.price
                font: AppTheme.font(AppTheme.monoFamily, 15, 700)
                color: !ticket.option.affordable ? AppColors.textMuted : (ticket.selected ? ticket.accentInk : AppColors.text)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: ticket.option.bestValue === true
            anchors.horizontalCenter: parent.horizontalCenter
            y: ticket.height - 63 + 38
            text: AppLocalizations.of.tr("adFreeBestValue")
            font: AppTheme.font(AppTheme.sansFamily, 10.5, 700)
            color: ticket.accentInk
        }
    }
}
