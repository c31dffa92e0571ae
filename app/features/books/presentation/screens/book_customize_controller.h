#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class AppDatabase;
class BookRepository;
class CoverUrlFetcher;

// A cover image chosen by the user, ready to store: its bytes (scaled down when it was wider than the limit)
// and the extension it is stored with.
struct PickedCoverImage
{
    QByteArray bytes;
    QString extension;
    QString sourceFile;  // the picked file when its bytes are stored unchanged (copied, not re-written)
};

// Reads a picked image file the way the image picker hands it over: decoded under an allocation limit (a
// file that claims a huge picture is refused before memory is taken), scaled to at most `maxWidth` pixels wide
// and then re-encoded at `quality`; a file no wider than that is kept as it is. The extension comes from the
// file's name. Throws std::runtime_error when the file is no readable picture.
PickedCoverImage readPickedCoverImage(const QString &path, int maxWidth, int quality);

// A small PNG of the picture for the sheet's preview, as a data: address; empty when it does not decode.
QString coverPreviewDataUrl(const QByteArray &bytes);

// The customise sheet of one book: a working copy of its custom title, author, description, tags and cover,
// filled from its user_books row, saved through the repository (metadata first, then the cover).
class BookCustomizeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString bookKey READ bookKey WRITE setBookKey NOTIFY changed)
    Q_PROPERTY(QString fallbackTitle READ fallbackTitle WRITE setFallbackTitle NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool fetching READ fetching NOTIFY changed)
    Q_PROPERTY(bool linkOpen READ linkOpen NOTIFY changed)
    Q_PROPERTY(QString titleText READ titleText WRITE setTitleText NOTIFY changed)
    Q_PROPERTY(QString authorText READ authorText WRITE setAuthorText NOTIFY changed)
    Q_PROPERTY(QString synopsisText READ synopsisText WRITE setSynopsisText NOTIFY changed)
    Q_PROPERTY(QString newTag READ newTag WRITE setNewTag NOTIFY changed)
    Q_PROPERTY(QString urlText READ urlText WRITE setUrlText NOTIFY changed)
    Q_PROPERTY(QStringList tags READ tags NOTIFY changed)
    Q_PROPERTY(QString addressError READ addressError NOTIFY changed)
    Q_PROPERTY(QString originalTitle READ originalTitle NOTIFY changed)
    Q_PROPERTY(bool showResetCover READ showResetCover NOTIFY changed)
    Q_PROPERTY(bool showResetTitle READ showResetTitle NOTIFY changed)
    Q_PROPERTY(bool showResetAuthor READ showResetAuthor NOTIFY changed)
    // The picked or fetched picture (a data: address), else empty: the view then draws the book's cover.
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY changed)
    // The book's own cover for the preview: a stored file path or a web address (empty: the drawn cover).
    Q_PROPERTY(QString coverPath READ coverPath NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
public:
    explicit BookCustomizeController(QObject *parent = nullptr);
    ~BookCustomizeController() override;

    // Uses the given database and repository instead of the application's (tests); not owned.
    void setServices(AppDatabase *db, BookRepository *repository);

    QString bookKey() const { return m_key; }
    void setBookKey(const QString &key);
    QString fallbackTitle() const { return m_fallbackTitle; }
    void setFallbackTitle(const QString &title);
    bool loaded() const { return m_loaded; }
    bool saving() const { return m_saving; }
    bool fetching() const { return m_fetching; }
    bool linkOpen() const { return m_linkOpen; }
    QString titleText() const { return m_title; }
    void setTitleText(const QString &text);
    QString authorText() const { return m_author; }
    void setAuthorText(const QString &text);
    QString synopsisText() const { return m_synopsis; }
    void setSynopsisText(const QString &text);
    QString newTag() const { return m_newTag; }
    void setNewTag(const QString &text);
    QString urlText() const { return m_url; }
    void setUrlText(const QString &text);
    QStringList tags() const { return m_tags; }
    QString addressError() const { return m_addressError; }
    QString originalTitle() const;
    bool showResetCover() const;
    bool showResetTitle() const;
    bool showResetAuthor() const;
    QString previewImage() const { return m_preview; }
    QString coverPath() const;
    QString coverUrl() const;

    // Whether the sheet lays its cover beside the fields: at least 760 wide and wider than high.
    Q_INVOKABLE static bool isWide(double width, double height);

    // Reads the row once and fills the fields; the fields and Save stay disabled until it has.
    Q_INVOKABLE void load();
    Q_INVOKABLE void addTag();
    Q_INVOKABLE void removeTag(const QString &tag);
    Q_INVOKABLE void resetTitle();
    Q_INVOKABLE void resetAuthor();
    Q_INVOKABLE void resetCover();
    Q_INVOKABLE void toggleLink();
    // Asks the desktop's file dialog for one picture, then takes it as pickFile does.
    Q_INVOKABLE void pickFromGallery();
    // A file chosen in the picker (a local file address or path).
    Q_INVOKABLE void pickFile(const QUrl &file);
    Q_INVOKABLE void fetchFromUrl();
    Q_INVOKABLE void pasteUrl();
    // Metadata, then the cover; closes on success, keeps the input and shows a notice on failure.
    Q_INVOKABLE void save();

signals:
    void changed();
    void closeRequested();
    void notice(const QString &message);

private:
    AppDatabase *database() const;
    BookRepository &repository() const;

    QString m_key;
    QString m_fallbackTitle;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_fetching = false;
    bool m_linkOpen = false;
    bool m_resetCover = false;
    QString m_title;
    QString m_author;
    QString m_synopsis;
    QString m_newTag;
    QString m_url;
    QStringList m_tags;
    QString m_addressError;
    QString m_preview;
    std::optional<PickedCoverImage> m_picked;
    std::optional<PickedCoverImage> m_fetched;
    // From the row.
    std::optional<QString> m_customCoverPath;
    std::optional<QString> m_rowCoverUrl;
    std::optional<QString> m_rowTitle;
    QString m_originalAuthor;
    bool m_isLocal = false;

    AppDatabase *m_db = nullptr;
    BookRepository *m_repository = nullptr;
    std::unique_ptr<CoverUrlFetcher> m_fetcher;
};
