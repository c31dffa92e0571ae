#pragma once

#include "features/cosmetics/painting/name_effect.h"
#include "features/cosmetics/painting/name_effect_painter.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class AuthorNameCanvas;

// A reader's nickname on one line, cut with an ellipsis, drawn as plain glyph runs; when the reader wears a
// name effect and effects are on, the effect is painted over it. The level comes from the name-effect
// governor and the moment from the name-effect clock, both bound by the caller; `wantsClock` tells the caller
// whether this name needs the clock at all.
class AuthorName : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY inputsChanged)
    Q_PROPERTY(QString effectId READ effectId WRITE setEffectId NOTIFY inputsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY inputsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputsChanged)
    Q_PROPERTY(int textAlign READ textAlign WRITE setTextAlign NOTIFY inputsChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY inputsChanged)
    Q_PROPERTY(bool alwaysFull READ alwaysFull WRITE setAlwaysFull NOTIFY inputsChanged)
    Q_PROPERTY(bool showPlate READ showPlate WRITE setShowPlate NOTIFY inputsChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY inputsChanged)
    Q_PROPERTY(bool suppressed READ suppressed WRITE setSuppressed NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY inputsChanged)
    Q_PROPERTY(bool fullSlot READ fullSlot WRITE setFullSlot NOTIFY inputsChanged)
    Q_PROPERTY(double activeSeconds READ activeSeconds WRITE setActiveSeconds NOTIFY timeChanged)
    Q_PROPERTY(int cycleIndex READ cycleIndex WRITE setCycleIndex NOTIFY timeChanged)
    Q_PROPERTY(int attachCycle READ attachCycle WRITE setAttachCycle NOTIFY inputsChanged)
    Q_PROPERTY(double scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY timeChanged)
    Q_PROPERTY(QString drawnLevel READ drawnLevel NOTIFY inputsChanged)
    Q_PROPERTY(bool wantsClock READ wantsClock NOTIFY inputsChanged)
public:
    explicit AuthorName(QQuickItem *parent = nullptr);

    // Draws the name into a painter whose origin is the item's top-left corner.
    void paintName(QPainter *painter);
    // The room round the item that the effect's light and ornaments may use; the item draws into it.
    QMarginsF overhang() const;

    QString nickname() const { return m_nickname; }
    void setNickname(const QString &v);
    QString effectId() const { return m_effectId; }
    void setEffectId(const QString &v);
    QFont font() const { return m_font; }
    void setFont(const QFont &v);
    QColor color() const { return m_color; }
    void setColor(const QColor &v);
    int textAlign() const { return m_textAlign; }
    void setTextAlign(int v);
    QString userId() const { return m_userId; }
    void setUserId(const QString &v);
    bool alwaysFull() const { return m_alwaysFull; }
    void setAlwaysFull(bool v);
    bool showPlate() const { return m_showPlate; }
    void setShowPlate(bool v);
    bool still() const { return m_still; }
    void setStill(bool v);
    bool suppressed() const { return m_suppressed; }
    void setSuppressed(bool v);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool v);
    bool dark() const { return m_dark; }
    void setDark(bool v);
    QString level() const { return m_level; }
    void setLevel(const QString &v);
    bool fullSlot() const { return m_fullSlot; }
    void setFullSlot(bool v);
    double activeSeconds() const { return m_activeSeconds; }
    void setActiveSeconds(double v);
    int cycleIndex() const { return m_cycleIndex; }
    void setCycleIndex(int v);
    int attachCycle() const { return m_attachCycle; }
    void setAttachCycle(int v);
    double scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(double v);

    // The effect drawn and the level it is drawn at, after suppression, still, reduced motion and slots.
    std::optional<NameEffect> drawnEffect() const;
    std::optional<NameEffectLevel> resolvedLevel() const;
    QString drawnLevel() const;
    bool wantsClock() const;
    double em() const { return NameEffectPainter::emOf(m_font); }
    // The padding kept round the text for the nameplate's plate (zero without it).
    QMarginsF platePadding() const;
    // Some of the name can be seen: it is shown in a window and not wholly outside the window or outside
    // an ancestor that clips (a list scrolled past it). The scene graph draws items it clips away too, so a
    // paint alone does not tell that a name is on screen.
    Q_INVOKABLE bool inView() const;

signals:
    void inputsChanged();
    void timeChanged();
    // A paint that moves the effect began (any thread: the scene graph may paint on its own).
    void painted();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private slots:
    void followScrolled();

private:
    // A holographic name's sheen follows the scroll of the nearest list or flickable around it; every other
    // effect ignores the scroll, so only a holographic name listens to one.
    void followScroll();
    void refresh();
    void repaint();
    void placeCanvas();
    Qt::Alignment alignment() const;

    QString m_nickname, m_effectId, m_userId, m_level = QStringLiteral("full");
    QFont m_font;
    QColor m_color = Qt::black;
    int m_textAlign = Qt::AlignLeft;
    bool m_alwaysFull = false, m_showPlate = true, m_still = false, m_suppressed = false, m_reduceMotion = false;
    bool m_dark = false, m_fullSlot = true;
    double m_activeSeconds = -1;
    int m_cycleIndex = 0, m_attachCycle = 0;
    double m_scrollOffset = 0;
    QPointer<QQuickItem> m_scroller;
    QMetaObject::Connection m_scrollConnection;
    NameTextLayout m_layout;
    AuthorNameCanvas *m_canvas = nullptr;
};

// The painted surface of an author name: the name's box grown by its overhang, so effects that reach past the
// text are not cut at the item's edge.
class AuthorNameCanvas : public QQuickPaintedItem
{
public:
    explicit AuthorNameCanvas(AuthorName *owner) : QQuickPaintedItem(owner), m_owner(owner) { setAntialiasing(true); }
    void paint(QPainter *painter) override;

private:
    AuthorName *m_owner;
};
