#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QUrl>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

// Where a chapter image comes from: an application asset ("asset://" address, or a picture of the welcome guide
// addressed on the chapter CDN at `cdnOrigin`, which ships with the application), a file in book storage (its
// stored path resolved under the book root; a path outside the root is refused) or a web image (http and https
// only); anything else is refused.
struct ChapterImageSource {
    enum Kind { asset, file, web, refused };
    Kind kind = refused;
    QString location; // qrc path, absolute file path or web address
};
ChapterImageSource resolveChapterImage(const QString &path, const QString &url, const QString &cdnOrigin = QString());

// How a chapter image is shown for its header size: a very tall strip (taller than 4096 px and at least twice as
// tall as wide) as tiles, a tall image (twice as tall as wide) at full length when tall images may flow, and
// anything else within 0.82 of the screen height.
enum class ChapterImageMode { placeholder, capped, fullLength, tiles };
ChapterImageMode chapterImageMode(std::optional<QSize> probed, bool allowTallImages, bool isAsset);
// The shown height at a width: the image's own height at that width, capped at 0.82 × screen height unless the
// mode lets it flow.
double chapterImageHeight(QSize image, double width, double screenHeight, ChapterImageMode mode);

// The chapter image view of both readers: reads the bytes once per input set (book storage, the asset, or the
// web through a disk cache filled by a download with the cover download's size and time limits), probes the
// header, decodes at most at the screen's width in physical pixels and paints the picture across its width
// (through paintIntoTexture: no picture of the item's size beside the decoded one and its texture). A long press
// asks for the full-screen viewer. Shows a 160 px placeholder while loading and nothing on failure.
class ChapterImageItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY sourceChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY sourceChanged)
    Q_PROPERTY(bool allowTallImages MEMBER m_allowTall NOTIFY sourceChanged)
    Q_PROPERTY(double screenHeight MEMBER m_screenHeight NOTIFY layoutChanged)
    Q_PROPERTY(QColor placeholderColor MEMBER m_placeholderColor NOTIFY layoutChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QUrl viewerSource READ viewerSource NOTIFY statusChanged)
public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit ChapterImageItem(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &p);
    QString url() const { return m_url; }
    void setUrl(const QString &u);
    Status status() const { return m_status; }
    QUrl viewerSource() const { return m_viewerSource; }
    ChapterImageMode mode() const { return m_mode; }
    // The zoom badge's actions: a press on it is no reader tap (like a press on a link); a tap opens the viewer.
    Q_INVOKABLE void badgePressed();
    Q_INVOKABLE void openViewer();
    // The zoom badge over the shown picture (null until a picture is shown inside a QML scene).
    QQuickItem *zoomBadge() const { return m_badge; }
    // The folder of downloaded chapter images (one file per address).
    static QString webCacheDir();

    void paint(QPainter *painter) override;
    bool isTextureProvider() const override { return QQuickItem::isTextureProvider(); }
    QSGTextureProvider *textureProvider() const override { return QQuickItem::textureProvider(); }

signals:
    void sourceChanged();
    void layoutChanged();
    void statusChanged();
    void viewerRequested(const QUrl &source);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void componentComplete() override;

private:
    void restart();
    QCoro::Task<> load(quint64 serial);
    void updateHeight();
    QRectF pictureRect() const;
    void ensureBadge();
    void placeBadge();
    void syncSpinner();

    QString m_path;
    QString m_url;
    bool m_allowTall = true;
    double m_screenHeight = 820;
    QColor m_placeholderColor = QColor(0, 0, 0, 40);
    Status m_status = Loading;
    ChapterImageMode m_mode = ChapterImageMode::placeholder;
    std::optional<QSize> m_probed;
    QImage m_image;
    QUrl m_viewerSource;
    quint64 m_serial = 0;
    QPointer<QQuickItem> m_tiles;
    QPointer<QQuickItem> m_badge;
    qint64 m_pressAt = -1;
    // The placeholder's ring turns while the picture is on its way.
    QVariantAnimation m_spinner;
    double m_spinAngle = 0;
};
