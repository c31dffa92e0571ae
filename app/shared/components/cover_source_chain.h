#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What a novel cover shows, one step at a time: a file on disk, an application asset, the service's copy,
// the source's own cover, and finally the painted cloth cover or a plain placeholder. The view shows the
// current step and reports a failed load; the chain then moves on. Image failures never surface as errors.
class CoverSourceChain : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString coverUrl READ coverUrl WRITE setCoverUrl NOTIFY inputsChanged)
    Q_PROPERTY(QString cdnCoverUrl READ cdnCoverUrl WRITE setCdnCoverUrl NOTIFY inputsChanged)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(Kind kind READ kind NOTIFY stepChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY stepChanged)
    Q_PROPERTY(bool coverFit READ coverFit NOTIFY stepChanged)
    Q_PROPERTY(bool brokenIcon READ brokenIcon NOTIFY stepChanged)
public:
    enum Kind {
        LocalFile,  // a file on disk, scaled down to fit, centred
        Asset,      // an application asset, fit to cover
        Network,    // a cached web image, fit to cover (primary or fallback address)
        Generated,  // the painted cloth cover
        Placeholder, // raised surface with an icon (auto_stories, or broken_image after failures)
        Nothing     // an asset that failed: nothing to show
    };
    Q_ENUM(Kind)

    explicit CoverSourceChain(QObject *parent = nullptr);

    QString coverUrl() const { return m_coverUrl; }
    void setCoverUrl(const QString &v);
    QString cdnCoverUrl() const { return m_cdnCoverUrl; }
    void setCdnCoverUrl(const QString &v);
    QString localPath() const { return m_localPath; }
    void setLocalPath(const QString &v);
    QString title() const { return m_title; }
    void setTitle(const QString &v);

    Kind kind() const { return m_kind; }
    QUrl source() const { return m_source; }
    bool coverFit() const { return m_kind == Asset || m_kind == Network; }
    bool brokenIcon() const { return m_broken; }

    // The current step's picture failed to load: move to the next step.
    Q_INVOKABLE void reportFailure();

signals:
    void inputsChanged();
    void stepChanged();

private:
    enum class Stage { Local, Asset, Primary, Fallback, End };
    void restart();
    void enter(Stage stage);
    void noCover(bool broken);

    QString m_coverUrl;
    QString m_cdnCoverUrl;
    QString m_localPath;
    QString m_title;
    Stage m_stage = Stage::End;
    Kind m_kind = Placeholder;
    QUrl m_source;
    bool m_broken = false;
};
