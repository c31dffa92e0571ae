#pragma once

#include "features/reader/layout/paragraph_layout.h"
#include "features/reader/rsvp/rsvp_document.h"
#include "features/reader/rsvp/views/rsvp_followed_controller.h"

#include <QColor>
#include <QEasingCurve>
#include <QHash>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class RsvpController;

// The current flash of the ghost page on its own small layer (its box and its letters in the accent colour), so
// that a new flash on the same line repaints only the word, not the page.
class RsvpGhostWordItem : public QQuickPaintedItem
{
public:
    explicit RsvpGhostWordItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}
    std::function<void(QPainter *, QPointF origin)> painter;
    void paint(QPainter *p) override
    {
        if (painter)
            painter(p, position());
    }
};

// The chapter behind the lens while reading flash by flash: its paragraphs laid out as on the reader page and
// scrolled so that the line of the current flash stays at `lineY`, the flash in the accent colour. Faint while
// playing; readable, with the flash boxed, in the paused look (`highlight`), where a click picks a flash
// (`tokenAt`). Layouts are kept per paragraph and colour; a move to another line slides over 350 ms.
class RsvpGhostPageItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RsvpGhostPage)
    Q_PROPERTY(QObject *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY styleChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY styleChanged)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY styleChanged)
    Q_PROPERTY(double paddingLeft READ paddingLeft WRITE setPaddingLeft NOTIFY styleChanged)
    Q_PROPERTY(double paddingRight READ paddingRight WRITE setPaddingRight NOTIFY styleChanged)
    Q_PROPERTY(double paragraphSpacing READ paragraphSpacing WRITE setParagraphSpacing NOTIFY styleChanged)
    Q_PROPERTY(double lineY READ lineY WRITE setLineY NOTIFY lineYChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryColor MEMBER m_secondaryColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor dimColor MEMBER m_dimColor NOTIFY colorsChanged)
    Q_PROPERTY(bool highlight MEMBER m_highlight NOTIFY colorsChanged)
    Q_PROPERTY(bool animate MEMBER m_animate NOTIFY animateChanged)
    // The page is opaque: its own background, the fades at the top and bottom edges and the band's backdrop (a
    // gradient that keeps the lines off the band, `backdropOpacity` of it) are painted with it, so the window
    // blends no full-size layer over it at each flash.
    Q_PROPERTY(QColor background MEMBER m_background NOTIFY chromeChanged)
    Q_PROPERTY(double topFade MEMBER m_topFade NOTIFY chromeChanged)
    Q_PROPERTY(double bottomFade MEMBER m_bottomFade NOTIFY chromeChanged)
    Q_PROPERTY(double backdropTop MEMBER m_backdropTop NOTIFY chromeChanged)
    Q_PROPERTY(double backdropHeight MEMBER m_backdropHeight NOTIFY chromeChanged)
    Q_PROPERTY(double backdropEdge MEMBER m_backdropEdge NOTIFY chromeChanged)
    Q_PROPERTY(double backdropOpacity MEMBER m_backdropOpacity NOTIFY chromeChanged)
    // How far the page reaches left and right of this item with no text there: its background, fades and
    // backdrop alone, drawn beside the item as one column of pixels stretched across, so that the item's own
    // texture need only cover the text column.
    Q_PROPERTY(double leftSide MEMBER m_leftSide NOTIFY sidesChanged)
    Q_PROPERTY(double rightSide MEMBER m_rightSide NOTIFY sidesChanged)
public:
    explicit RsvpGhostPageItem(QQuickItem *parent = nullptr);
    ~RsvpGhostPageItem() override;

    QObject *controller() const;
    void setController(QObject *controller);
    QString fontFamily() const { return m_style.family; }
    void setFontFamily(const QString &family);
    double fontSize() const { return m_style.fontSize; }
    void setFontSize(double size);
    double lineHeight() const { return m_style.lineHeight; }
    void setLineHeight(double factor);
    double paddingLeft() const { return m_paddingLeft; }
    void setPaddingLeft(double inset);
    double paddingRight() const { return m_paddingRight; }
    void setPaddingRight(double inset);
    double paragraphSpacing() const { return m_paragraphSpacing; }
    void setParagraphSpacing(double spacing);
    double lineY() const { return m_lineY; }
    void setLineY(double y);

    // The flash under a point of this item, −1 for none.
    Q_INVOKABLE int tokenAt(double x, double y);
    // The paragraph all positions are measured from (−1 before the first follow), and the current offset.
    int anchor() const { return m_anchor.value_or(-1); }
    double offset() const;
    bool sliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    // The y of a paragraph's top in this item (its position on the current offset).
    double paragraphY(int paragraph);
    int cachedLayouts() const { return int(m_cache.size()); }
    // Paints of the page and of its current word so far (a flash on the same line repaints only the word).
    int pagePaints() const { return m_pagePaints; }
    int wordPaints() const { return m_wordPaints; }
    double textWidth() const;

    void paint(QPainter *painter) override;

signals:
    void controllerChanged();
    void styleChanged();
    void lineYChanged();
    void colorsChanged();
    void animateChanged();
    void chromeChanged();
    void sidesChanged();

protected:
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private:
    struct Laid {
        std::shared_ptr<ParagraphLayout> layout; // none for a picture
        double height = 0;
    };
    const Laid &laid(int paragraph, const QColor &colour);
    void evict(int centre);
    double relY(int paragraph, int anchor);
    double tokenTop(const RsvpToken &token);
    void follow();
    void followLater();
    void reset();
    std::pair<int, int> window() const;
    QList<QRectF> tokenRects(const RsvpToken &token, const ParagraphLayout &layout) const;
    // Moves the word layer onto the current flash; `repaint` when the flash or its look changed.
    void placeWord(bool repaint);
    void paintWord(QPainter *painter, QPointF origin);
    void paintChrome(QPainter *painter);

    RsvpFollowedController m_controller;
    ParagraphTextStyle m_style;
    double m_paddingLeft = 24;
    double m_paddingRight = 24;
    double m_paragraphSpacing = 16;
    double m_lineY = 0;
    QColor m_textColor = Qt::black;
    QColor m_secondaryColor = Qt::gray;
    QColor m_accentColor = Qt::red;
    QColor m_dimColor = QColor(0, 0, 0, 51);
    bool m_highlight = false;
    bool m_animate = true;
    QColor m_background = Qt::white;
    double m_topFade = 0;
    double m_bottomFade = 0;
    double m_backdropTop = 0;
    double m_backdropHeight = 0;
    double m_backdropEdge = 0;
    double m_backdropOpacity = 0;
    double m_leftSide = 0;
    double m_rightSide = 0;
    bool m_sidesDirty = true;

    QVariantAnimation m_slide;
    QEasingCurve m_curve;
    std::optional<int> m_anchor;
    double m_from = 0;
    double m_to = 0;
    double m_width = 0;
    const void *m_doc = nullptr;
    QHash<QPair<int, quint32>, Laid> m_cache;
    bool m_followQueued = false;
    RsvpGhostWordItem *m_word = nullptr;
    int m_pagePaints = 0;
    int m_wordPaints = 0;
};
