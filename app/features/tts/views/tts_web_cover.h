#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The speech player's cover picture. A web cover is never handed to an image as an address: it comes through
// the shared cover download (CoverUrlFetcher: http(s) only, its byte and time limits), its header must name a
// picture within the pixel limit, and it is kept in "<cache>/tts_covers" under a hash of its address; the image
// then loads that file. Other addresses (bundled, inside the data folder) pass as TtsPlayback.coverSource gives
// them; a refused or failed cover is the empty text (the placeholder shows).
class TtsWebCover : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
    // A web cover is being fetched or read.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    static constexpr qint64 kMaxPixels = 6000LL * 6000LL;
    static constexpr int kMaxSide = 12000;

    explicit TtsWebCover(QObject *parent = nullptr);

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    QString source() const { return m_source; }
    bool loading() const { return m_loading; }

    // Whether a picture of that header size may be shown.
    static bool sizeAllowed(const std::optional<QSize> &size);
    // Where the cover of a web address is kept.
    static QString cacheFileFor(const QString &url);

signals:
    void addressChanged();
    void sourceChanged();
    void loadingChanged();

private:
    void setSource(const QString &source);
    void setLoading(bool loading);
    void fetch(QString url, quint64 serial);

    QString m_address;
    QString m_source;
    quint64 m_serial = 0;
    bool m_loading = false;
};
