#pragma once

#include "core/database/tables/generated/novels_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The customise sheet's state over one novel row as it was when the sheet opened: the edited title, author,
// description, status, tags and cover, the link download, and the one save that stores every override through
// LibraryService::setCustomMetadata. Nothing is written before the save.
class NovelCustomizeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY loadedChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY loadedChanged)
    Q_PROPERTY(QString sourceStatus READ sourceStatus NOTIFY loadedChanged)

    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY editsChanged)
    Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY editsChanged)
    Q_PROPERTY(QString synopsis READ synopsis WRITE setSynopsis NOTIFY editsChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY editsChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY editsChanged)
    Q_PROPERTY(bool titleDiffers READ titleDiffers NOTIFY editsChanged)
    Q_PROPERTY(bool authorDiffers READ authorDiffers NOTIFY editsChanged)
    Q_PROPERTY(bool synopsisDiffers READ synopsisDiffers NOTIFY editsChanged)
    Q_PROPERTY(bool statusDiffers READ statusDiffers NOTIFY editsChanged)
    Q_PROPERTY(bool tagsDiffer READ tagsDiffer NOTIFY editsChanged)

    // Cover preview: "picked" (a chosen file, drawn whole), "fetched" (a downloaded picture, cropped) or
    // "cover" (the novel's cover view over the fields below).
    Q_PROPERTY(QString previewKind READ previewKind NOTIFY coverChanged)
    Q_PROPERTY(QUrl previewSource READ previewSource NOTIFY coverChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY loadedChanged)
    Q_PROPERTY(QString cdnCoverUrl READ cdnCoverUrl NOTIFY loadedChanged)
    Q_PROPERTY(QString customCoverPath READ customCoverPath NOTIFY coverChanged)
    Q_PROPERTY(bool hasCustomCover READ hasCustomCover NOTIFY coverChanged)

    Q_PROPERTY(bool showLinkField READ showLinkField NOTIFY linkChanged)
    Q_PROPERTY(QString linkText READ linkText WRITE setLinkText NOTIFY linkChanged)
    Q_PROPERTY(bool fetchingLink READ fetchingLink NOTIFY linkChanged)
    Q_PROPERTY(QString linkError READ linkError NOTIFY linkChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
public:
    explicit NovelCustomizeModel(QObject *parent = nullptr);
    ~NovelCustomizeModel() override;

    // Loads the row of the key from the database (the sheet opens on it).
    QString novelKey() const { return m_row ? m_row->novelKey : m_key; }
    void setNovelKey(const QString &key);
    // Starts over the given row (tests and callers that hold it).
    void setRow(const NovelLocal &row);
    bool loaded() const { return m_row.has_value(); }
    QString sourceTitle() const { return m_row ? m_row->title : QString(); }
    QString sourceStatus() const { return m_row ? m_row->status : QString(); }

    QString title() const { return m_title; }
    void setTitle(const QString &v);
    QString author() const { return m_author; }
    void setAuthor(const QString &v);
    QString synopsis() const { return m_synopsis; }
    void setSynopsis(const QString &v);
    QString status() const { return m_status; }
    void setStatus(const QString &v);
    QStringList tags() const { return m_tags; }
    bool titleDiffers() const;
    bool authorDiffers() const;
    bool synopsisDiffers() const;
    bool statusDiffers() const;
    bool tagsDiffer() const;

    QString previewKind() const;
    QUrl previewSource() const;
    QString coverUrl() const { return m_row ? m_row->coverUrl : QString(); }
    QString cdnCoverUrl() const { return m_row ? m_row->cdnCoverUrl.value_or(QString()) : QString(); }
    // The recorded custom cover's absolute path while no reset is pending, else empty.
    QString customCoverPath() const;
    bool hasCustomCover() const;

    bool showLinkField() const { return m_showLinkField; }
    QString linkText() const { return m_linkText; }
    void setLinkText(const QString &v);
    bool fetchingLink() const { return m_fetchingLink; }
    QString linkError() const { return m_linkError; }
    bool saving() const { return m_saving; }

    Q_INVOKABLE void resetTitle();
    Q_INVOKABLE void resetAuthor();
    Q_INVOKABLE void resetSynopsis();
    Q_INVOKABLE void resetStatus();
    Q_INVOKABLE void resetTags();
    // Adds the typed tag; true when the tag editor should be emptied (anything but blank text).
    Q_INVOKABLE bool addTag(const QString &typed);
    Q_INVOKABLE void removeTag(const QString &tag);

    Q_INVOKABLE void toggleLinkField();
    Q_INVOKABLE void resetCover();
    // The picture chooser, then the chosen file.
    Q_INVOKABLE void pickCover();
    // A chosen file: decoded with a cap and kept as JPEG bytes until the save.
    QCoro::Task<> useCoverFile(QString path);
    Q_INVOKABLE void useCoverFileLater(const QString &path) { useCoverFile(path); }
    // Downloads the link field's address.
    QCoro::Task<> fetchCoverFromUrl();
    Q_INVOKABLE void fetchCoverFromUrlLater() { fetchCoverFromUrl(); }
    // The clipboard's text into the link field, then the download.
    Q_INVOKABLE void pasteCoverUrl();

    // Stores everything; closes the sheet on success, shows the failure and stays open otherwise.
    QCoro::Task<> save();
    Q_INVOKABLE void saveLater() { save(); }

    // The file name a chosen or downloaded cover is stored under.
    static QString coverFileName(const QString &novelKey, const QString &extension, qint64 millis);

signals:
    void loadedChanged();
    void editsChanged();
    void coverChanged();
    void linkChanged();
    void savingChanged();
    void closeRequested();
    void snack(const QString &text);
    // A cover download or pick finished (tests wait for it).
    void coverWorkFinished();

private:
    QCoro::Task<> load(QString key);
    QCoro::Task<> pickCoverNow();
    void setPicked(QByteArray bytes, QString extension);
    void setFetched(QByteArray bytes, QString extension);
    void setLinkError(const QString &text);

    QString m_key;
    std::optional<NovelLocal> m_row;
    QString m_title;
    QString m_author;
    QString m_synopsis;
    QString m_status;
    QStringList m_tags;

    std::optional<std::pair<QByteArray, QString>> m_picked;      // a chosen file's bytes and extension
    std::optional<std::pair<QByteArray, QString>> m_fetched;     // downloaded bytes and extension
    bool m_resetCover = false;

    bool m_showLinkField = false;
    QString m_linkText;
    bool m_fetchingLink = false;
    QString m_linkError;
    bool m_saving = false;
};
