#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QuantizedRepaint;

class CosmeticFrameCanvas;

// An avatar frame around a round avatar, painted by CosmeticFramePainter filling the item; what a frame draws
// past its square (sparks, an outer orbit) lands on a surface 12 % of the side larger on every edge. The phase comes from
// the cosmetics clock (bound by the avatar that composes the frame); a negative phase means the clock is
// paused. With sprite steps the item repaints only when the step shown changes, otherwise on every phase.
class CosmeticFrameView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString frameId READ frameId WRITE setFrameId NOTIFY frameIdChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY appearanceChanged)
    Q_PROPERTY(bool eInk READ eInk WRITE setEInk NOTIFY appearanceChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY appearanceChanged)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(int spriteSteps READ spriteSteps WRITE setSpriteSteps NOTIFY appearanceChanged)
    Q_PROPERTY(bool known READ known NOTIFY frameIdChanged)
    Q_PROPERTY(bool moves READ moves NOTIFY frameIdChanged)
    Q_PROPERTY(double discInset READ discInset NOTIFY frameIdChanged)
public:
    explicit CosmeticFrameView(QQuickItem *parent = nullptr);

    // Paints the frame with the origin at the item's top-left corner.
    void paintFrame(QPainter *painter);
    // The room drawn past every edge.
    double overhang() const { return 0.12 * std::min(width(), height()); }

    QString frameId() const { return m_frameId; }
    void setFrameId(const QString &id);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool eInk() const { return m_eInk; }
    void setEInk(bool eInk);
    bool still() const { return m_still; }
    void setStill(bool still);
    double phase() const { return m_phase; }
    void setPhase(double phase);
    int spriteSteps() const { return m_spriteSteps; }
    void setSpriteSteps(int steps);
    bool known() const;
    bool moves() const;
    double discInset() const;

    // The sprite steps in force: none while still.
    int stepsInUse() const { return m_still ? 0 : m_spriteSteps; }
    int paintRequests() const { return m_paintRequests; }

signals:
    void frameIdChanged();
    void appearanceChanged();
    void phaseChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void rebuildRepaint();
    void requestPaint();
    double pixelRatio() const;

    QString m_frameId;
    bool m_dark = false;
    bool m_eInk = false;
    bool m_still = false;
    double m_phase = -1;
    int m_spriteSteps = 0;
    QPointer<QuantizedRepaint> m_repaint;
    int m_repaintSteps = 0;
    int m_paintRequests = 0;
    CosmeticFrameCanvas *m_canvas = nullptr;
};

class CosmeticFrameCanvas : public QQuickPaintedItem
{
public:
    explicit CosmeticFrameCanvas(CosmeticFrameView *owner) : QQuickPaintedItem(owner), m_owner(owner)
    {
        setAntialiasing(true);
    }
    void paint(QPainter *painter) override;

private:
    CosmeticFrameView *m_owner;
};
