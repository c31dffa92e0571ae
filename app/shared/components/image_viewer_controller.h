#pragma once

#include "shared/components/image_viewer_logic.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

// The state of the full-screen image viewer: the pan-and-zoom transform, its 220 ms animated changes, the
// drag-to-dismiss offset and the strip mode for very tall pictures. The QML page only forwards gestures and
// binds to these properties.
class ImageViewerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A local file holding the picture's encoded bytes ("" when the bytes are not at hand): its header
    // decides strip mode before anything is decoded.
    Q_PROPERTY(QUrl bytesSource READ bytesSource WRITE setBytesSource NOTIFY bytesSourceChanged)
    Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY windowSizeChanged)
    // Height of the panned content (the window's height, or the strip's own height in strip mode).
    Q_PROPERTY(double contentHeight READ contentHeight WRITE setContentHeight NOTIFY windowSizeChanged)
    Q_PROPERTY(double scale READ scale NOTIFY transformChanged)
    Q_PROPERTY(double translateX READ translateX NOTIFY transformChanged)
    Q_PROPERTY(double translateY READ translateY NOTIFY transformChanged)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
    Q_PROPERTY(bool stripMode READ stripMode NOTIFY stripModeChanged)
    Q_PROPERTY(double dragX READ dragX NOTIFY dragChanged)
    Q_PROPERTY(double dragY READ dragY NOTIFY dragChanged)
    Q_PROPERTY(double dragProgress READ dragProgressValue NOTIFY dragChanged)
    Q_PROPERTY(double homeScale READ homeScale NOTIFY homeChanged)
    Q_PROPERTY(bool animationsEnabled MEMBER m_animationsEnabled)
public:
    explicit ImageViewerController(QObject *parent = nullptr);

    QUrl bytesSource() const { return m_bytesSource; }
    void setBytesSource(const QUrl &url);
    QSizeF windowSize() const { return m_window; }
    void setWindowSize(QSizeF size);
    double contentHeight() const { return m_contentHeight > 0 ? m_contentHeight : m_window.height(); }
    void setContentHeight(double h);
    double scale() const { return m_transform.scale; }
    double translateX() const { return m_transform.translation.x(); }
    double translateY() const { return m_transform.translation.y(); }
    bool zoomed() const { return m_zoomed; }
    bool stripMode() const { return m_stripMode; }
    double dragX() const { return m_drag.x(); }
    double dragY() const { return m_drag.y(); }
    double dragProgressValue() const { return dragProgress(m_drag.y()); }
    double homeScale() const { return m_home.scale; }
    ViewTransform transform() const { return m_transform; }

    // The size step: the picture's size became known (from its header, or decoded when no bytes are at hand).
    Q_INVOKABLE void pictureSizeKnown(double width, double height);
    // The shown picture finished decoding. Only without bytes at hand does its size run the size step: with
    // bytes, the header alone decides (strip mode or the size step), whichever finishes first.
    Q_INVOKABLE void pictureDecoded(double width, double height);
    // Decides strip mode or the size step from header bytes (also used after bytesSource is read).
    void applyHeaderBytes(const QByteArray &bytes);

    Q_INVOKABLE void doubleTap(double x, double y);
    // One-finger movement: pans while zoomed or in strip mode, otherwise drags the picture to dismiss.
    Q_INVOKABLE void panBy(double dx, double dy, int pointerCount = 1);
    // Ends a pan; emits closeRequested when the drag dismisses.
    Q_INVOKABLE void panEnd();
    // Pinch zoom by a factor about a point, within 1 .. max(6, 2.5 x home scale).
    Q_INVOKABLE void zoomBy(double factor, double x, double y);

signals:
    void bytesSourceChanged();
    void windowSizeChanged();
    void transformChanged();
    void zoomedChanged();
    void stripModeChanged();
    void dragChanged();
    void homeChanged();
    void closeRequested();

private:
    bool bytesAtHand() const;
    void setTransform(const ViewTransform &t);
    void animateTo(const ViewTransform &target);
    ViewTransform clamped(const ViewTransform &t) const;

    QUrl m_bytesSource;
    QSizeF m_window;
    double m_contentHeight = 0;
    ViewTransform m_transform;
    ViewTransform m_home;
    QSizeF m_pictureSize;
    bool m_zoomed = false;
    bool m_stripMode = false;
    QPointF m_drag;
    bool m_animationsEnabled = true;
    QVariantAnimation m_zoomAnimation;
    ViewTransform m_animFrom;
    ViewTransform m_animTo;
};
