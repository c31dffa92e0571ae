#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AvatarArtFrames;

// The pixel size avatar art is decoded at for a view side and device pixel ratio (2 when there is none):
// rounded, within 32..160.
int avatarArtPx(double size, double ratio);

// An avatar cosmetic's animated picture, decoded by the avatar art cache at the view's pixel size. Until the
// frames are there (or when the art cannot be had) `ready` is false and the caller shows the emoji. While
// `loopMs` is 0 or more the frame at that time of the loop is shown, repainting only when the frame changes;
// below 0 the art stands on its poster. Off the foreground the cache is released and only posters show, until
// the full frames are decoded again.
class AvatarArt : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    // Sets `url` to the art of an avatar cosmetic the bundled ids list (none for any other id).
    Q_PROPERTY(QString avatarId READ avatarId WRITE setAvatarId NOTIFY urlChanged)
    // The avatar's own emoji from the bundled ids ("" when none).
    Q_PROPERTY(QString avatarEmoji READ avatarEmoji NOTIFY urlChanged)
    Q_PROPERTY(double loopMs READ loopMs WRITE setLoopMs NOTIFY loopMsChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool animated READ animated NOTIFY readyChanged)
    Q_PROPERTY(int px READ px NOTIFY readyChanged)
public:
    explicit AvatarArt(QQuickItem *parent = nullptr);
    ~AvatarArt() override;

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString avatarId() const { return m_avatarId; }
    void setAvatarId(const QString &id);
    QString avatarEmoji() const;
    double loopMs() const { return m_loopMs; }
    void setLoopMs(double ms);
    bool ready() const { return bool(m_frames); }
    bool animated() const;
    int px() const { return m_px; }

    void paint(QPainter *painter) override;

signals:
    void urlChanged();
    void loopMsChanged();
    void readyChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void resolve(bool keepShown = false);
    static QCoro::Task<> fetch(QPointer<AvatarArt> view, QString address, int px, quint64 request);
    void setFrames(std::shared_ptr<AvatarArtFrames> frames);
    void onGeneration();
    int shownIndex() const;

    QString m_url;
    QString m_avatarId;
    double m_loopMs = -1;
    int m_px = 0;
    int m_lastIndex = -1;
    bool m_posterOnly = false;
    quint64 m_request = 0;
    std::shared_ptr<AvatarArtFrames> m_frames;
};
