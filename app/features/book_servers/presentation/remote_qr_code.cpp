/*
 * Turns a text into a grid of dark and light modules through libqrencode and paints that grid as a
 * rounded tile. A new text is encoded once in setData, and paint only reads the stored symbol, so
 * a repaint or resize never encodes again.
 */
#include "features/book_servers/presentation/remote_qr_code.h"

#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

QrSymbol encodeQr(const QString &text)
{
    QrSymbol symbol;
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    // A null result leaves the default symbol with width 0, which paint takes as the sign to draw
    // the bare tile.
    if (!code)
        return symbol;
    symbol.width = code->width;
    symbol.dark.reserve(code->width * code->width);
    // libqrencode keeps the colour in the lowest bit of each byte; the other bits describe the
    // module's role and are masked off.
    for (int i = 0; i < code->width * code->width; ++i)
        symbol.dark.append(code->data[i] & 1);
    QRcode_free(code);
    return symbol;
}

RemoteQrCode::RemoteQrCode(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RemoteQrCode::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    m_symbol = encodeQr(data);
    emit dataChanged();
    update();
}

void RemoteQrCode::paint(QPainter *painter)
{
    constexpr double kPadding = 16;
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, width(), height()), 18, 18);
    painter->fillPath(tile, QColor(0xF7, 0xF4, 0xEE));
    if (m_symbol.width == 0)
        return;
    const double inner = std::min(width(), height()) - 2 * kPadding;
    // With a shorter side of 242, inner is 210, so a 21-module symbol gets modules 10 px wide.
    const double m = inner / m_symbol.width;
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(0x14, 0x14, 0x13);
    for (int r = 0; r < m_symbol.width; ++r)
        for (int c = 0; c < m_symbol.width; ++c)
            if (m_symbol.dark.at(r * m_symbol.width + c))
                painter->fillRect(QRectF(kPadding + c * m, kPadding + r * m, m + 0.4, m + 0.4), ink);
}
