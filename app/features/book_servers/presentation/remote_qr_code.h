#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QString>

// The modules of a QR symbol: byte mode, error correction M, the smallest version that holds the text.
struct QrSymbol {
    int width = 0;       // modules per side (17 + 4 x version); 0 when the text cannot be encoded
    QList<bool> dark;    // row by row
};
QrSymbol encodeQr(const QString &text);

// A QR code tile: the symbol of `data` on a light square with rounded corners and 16 px of padding, modules
// painted slightly overlapping so no seams show. The symbol is encoded again only when the text changes.
class RemoteQrCode : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(int modules READ modules NOTIFY dataChanged)
public:
    explicit RemoteQrCode(QQuickItem *parent = nullptr);
    QString data() const { return m_data; }
    void setData(const QString &data);
    int modules() const { return m_symbol.width; }
    void paint(QPainter *painter) override;

signals:
    void dataChanged();

private:
    QString m_data;
    QrSymbol m_symbol;
};
