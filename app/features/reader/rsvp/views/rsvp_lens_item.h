#pragma once

#include "features/reader/rsvp/rsvp_document.h"
#include "features/reader/rsvp/views/rsvp_followed_controller.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QPainter;
class RsvpController;

// How one flash is drawn: the base font (its pixel size is the flash size), the colours, and the focus letter
// in `pivotColor`, bold when `pivotBold`.
struct RsvpFlashStyle {
    QFont font;
    QColor color;
    QColor pivotColor;
    bool pivotBold = false;
};

// A flash laid out on one line at `scale`: its focus letter's centre and its size, in the layout's coordinates.
struct RsvpFlashLayout {
    std::unique_ptr<QTextLayout> layout;
    double scale = 1.0;
    double pivotCentre = 0;
    double width = 0;
    double height = 0;
};
RsvpFlashLayout layoutRsvpFlash(const RsvpToken &token, bool rtl, const RsvpFlashStyle &style, double scale);

// Where the flash goes in a band of `bandWidth`: laid out at scale 1, shrunk (to no less than 0.55) when it
// would come within 16 px of an end, the focus letter's centre on the anchor. `left` is the layout's left edge.
struct RsvpFlashPlacement {
    RsvpFlashLayout laid;
    double left = 0;
};
RsvpFlashPlacement placeRsvpFlash(const RsvpToken &token, bool rtl, const RsvpFlashStyle &style, double bandWidth);

// Paints the band's flash (nothing without a token; the image label centred for a picture).
void paintRsvpFlash(QPainter &painter, QSizeF size, const std::optional<RsvpToken> &token, bool rtl,
                    const RsvpFlashStyle &style, const QString &imageLabel, const QFont &imageLabelFont,
                    const QColor &imageLabelColor);

// The band of the speed-reading stage: its own scene-graph nodes, filled with the background, a line along the
// top and bottom edges, and the current flash of the followed controller. The empty band is one column of
// pixels stretched across it, made again only when the look or the size changes; a new flash paints and uploads
// only the columns its word covers, on a node of its own over the band. Nothing in QML changes per flash.
class RsvpLensItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RsvpLens)
    Q_PROPERTY(QObject *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily NOTIFY lookChanged)
    Q_PROPERTY(double fontSize MEMBER m_fontSize NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor NOTIFY lookChanged)
    Q_PROPERTY(QColor pivotColor MEMBER m_pivotColor NOTIFY lookChanged)
    Q_PROPERTY(bool pivotBold MEMBER m_pivotBold NOTIFY lookChanged)
    Q_PROPERTY(QColor background MEMBER m_background NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor NOTIFY lookChanged)
    Q_PROPERTY(QString imageLabel MEMBER m_imageLabel NOTIFY lookChanged)
    Q_PROPERTY(QString imageLabelFamily MEMBER m_imageLabelFamily NOTIFY lookChanged)
    Q_PROPERTY(QColor imageLabelColor MEMBER m_imageLabelColor NOTIFY lookChanged)
    // Paints of the band so far (a flash costs one).
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
public:
    explicit RsvpLensItem(QQuickItem *parent = nullptr);
    ~RsvpLensItem() override;

    QObject *controller() const;
    void setController(QObject *controller);
    int paintCount() const { return m_paintCount; }
    RsvpFlashStyle flashStyle() const;

signals:
    void controllerChanged();
    void lookChanged();
    void painted();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    void onControllerChanged();
    // The band's image in pixels (`pixels` of it at `dpr`), painted only from column `left` for `columns`: the
    // fill, the edge lines and whatever of the flash falls there.
    QImage render(QSize pixels, qreal dpr, int left, int columns, bool flash) const;
    // The columns of the band's image the current flash may paint: [first, last).
    std::pair<int, int> flashColumns(QSize pixels, qreal dpr) const;

    RsvpFollowedController m_controller;
    std::optional<RsvpToken> m_token;
    bool m_rtl = false;
    bool m_dirty = true; // the flash changed
    bool m_lookDirty = true; // the empty band changed (its look or its size)
    int m_paintCount = 0;
    QString m_fontFamily = QStringLiteral("Newsreader");
    double m_fontSize = 40;
    QColor m_textColor = Qt::black;
    QColor m_pivotColor = Qt::red;
    bool m_pivotBold = false;
    QColor m_background = Qt::white;
    QColor m_borderColor = Qt::gray;
    QString m_imageLabel;
    QString m_imageLabelFamily = QStringLiteral("Inter");
    QColor m_imageLabelColor = Qt::gray;
};
