#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

// The novel page's cover: which picture it shows (the custom file, the CDN copy, the source cover, then the
// drawn cover), when it offers the refresh button, what a tap opens in the viewer, and the repair itself.
// A novel with a source cover and no CDN copy is repaired once, silently, when the cover first shows it.
class NovelCoverController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY inputsChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl WRITE setCoverUrl NOTIFY inputsChanged)
    Q_PROPERTY(QString cdnCoverUrl READ cdnCoverUrl WRITE setCdnCoverUrl NOTIFY inputsChanged)
    // Absolute path of the custom cover file, only when it is recorded and exists; else empty.
    Q_PROPERTY(QString customCoverPath READ customCoverPath WRITE setCustomCoverPath NOTIFY inputsChanged)
    // Or the row's stored file name (`custom_cover_path`): resolved inside the cover store, used when it exists.
    Q_PROPERTY(QString customCoverFile READ customCoverFile WRITE setCustomCoverFile NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString sourceUrl READ sourceUrl WRITE setSourceUrl NOTIFY inputsChanged)
    Q_PROPERTY(bool isByoHtml READ isByoHtml WRITE setIsByoHtml NOTIFY inputsChanged)

    Q_PROPERTY(Shown shown READ shown NOTIFY stateChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY stateChanged)
    Q_PROPERTY(bool showsRefreshButton READ showsRefreshButton NOTIFY stateChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
    Q_PROPERTY(bool tappable READ tappable NOTIFY stateChanged)
public:
    enum Shown {
        CustomFile,   // the custom file, scaled down to fit
        Picture,      // an asset or a web picture, cropped to fill
        DrawnCover,   // the cloth cover drawn from the title
        BookIcon      // a plain box with a book icon (blank title)
    };
    Q_ENUM(Shown)

    explicit NovelCoverController(QObject *parent = nullptr);

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &v);
    QString coverUrl() const { return m_coverUrl; }
    void setCoverUrl(const QString &v);
    QString cdnCoverUrl() const { return m_cdnCoverUrl; }
    void setCdnCoverUrl(const QString &v);
    QString customCoverPath() const { return m_customPath; }
    void setCustomCoverPath(const QString &v);
    QString customCoverFile() const { return m_customFile; }
    void setCustomCoverFile(const QString &name);
    QString title() const { return m_title; }
    void setTitle(const QString &v);
    QString sourceUrl() const { return m_sourceUrl; }
    void setSourceUrl(const QString &v) { m_sourceUrl = v; }
    bool isByoHtml() const { return m_isByoHtml; }
    void setIsByoHtml(bool v) { m_isByoHtml = v; }

    Shown shown() const;
    QUrl source() const;
    bool showsRefreshButton() const;
    bool refreshing() const { return m_refreshing; }
    bool allFailed() const { return m_allFailed; }
    // A tap opens the viewer (false while the refresh button shows or there is nothing to show).
    bool tappable() const { return !viewerImages().isEmpty(); }

    // The picture being shown failed to load: move on to the next source.
    // The absolute path of a stored custom cover name when it is a plain name inside the cover store and the
    // file exists; empty otherwise.
    static QString resolveCustomCoverFile(const QString &name);
    Q_INVOKABLE void imageFailed();
    // The refresh button: one repair at a time; its outcome is told through `notify`.
    Q_INVOKABLE void refreshTapped();
    // { image, second } for the image viewer, empty when a tap does nothing.
    Q_INVOKABLE QVariantMap viewerImages() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void inputsChanged();
    void stateChanged();
    // A text for a 2-second snack bar.
    void notify(const QString &text);
    // A repair (button or automatic) finished; tests wait for it.
    void refreshFinished();

private:
    enum class Stage { Custom, Primary, Fallback, End };
    void restart();
    void considerAutoRefresh();
    QString effectiveCustomPath() const;
    QCoro::Task<> runRefresh(bool tellUser);

    QString m_novelKey;
    QString m_coverUrl;
    QString m_cdnCoverUrl;
    QString m_customPath;
    QString m_customFile;
    QString m_fileResolved;
    QString m_title;
    QString m_sourceUrl;
    bool m_isByoHtml = false;

    bool m_complete = false;
    Stage m_stage = Stage::End;
    bool m_customFailed = false;
    bool m_allFailed = false;
    bool m_autoRefreshTried = false;
    bool m_refreshing = false;
};
