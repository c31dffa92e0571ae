#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
struct ChapterTextRead;

// The passage of one highlight cut out of its chapter's stored text, for the highlight views. Every view of the
// same chapter shares one read while any of them holds it; a chapter file written later is seen by the next
// read. Nothing is fetched from the network.
class HighlightPassage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ownerKey MEMBER m_key WRITE setOwnerKey NOTIFY inputsChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx WRITE setChapterIdx NOTIFY inputsChanged)
    Q_PROPERTY(int startOffset MEMBER m_start NOTIFY inputsChanged)
    Q_PROPERTY(int endOffset MEMBER m_end NOTIFY inputsChanged)
    // False: nothing is read (a tile that shows its stored snippet).
    Q_PROPERTY(bool active MEMBER m_active WRITE setActive NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The cut passage as stored ("" for none) and the same on one line (white space runs as one space).
    Q_PROPERTY(QString passage READ passage NOTIFY changed)
    Q_PROPERTY(QString oneLine READ oneLinePassage NOTIFY changed)
public:
    explicit HighlightPassage(QObject *parent = nullptr);
    ~HighlightPassage() override;

    void setOwnerKey(const QString &key);
    void setChapterIdx(int idx);
    void setActive(bool active);
    bool loading() const;
    QString error() const;
    QString passage() const;
    QString oneLinePassage() const;

    // Runs of white space as one space, outer white space removed.
    Q_INVOKABLE static QString collapse(const QString &text);

    // The chapter text of (owner key, chapter index), shared with every caller that asks while it is held.
    static std::shared_ptr<ChapterTextRead> acquire(const QString &ownerKey, int chapterIdx);
    // Where the reads go: the stored chapter (or book section) text by default; tests replace it.
    using Reader = std::function<QCoro::Task<std::optional<QString>>(QString ownerKey, int chapterIdx)>;
    static void setReader(Reader reader);
    static QCoro::Task<std::optional<QString>> readChapterText(QString ownerKey, int chapterIdx);

signals:
    void inputsChanged();
    void changed();

private:
    void restartSoon();
    void restart();
    QString m_key;
    int m_chapterIdx = -1;
    int m_start = 0;
    int m_end = 0;
    bool m_active = true;
    bool m_pending = false;
    std::shared_ptr<ChapterTextRead> m_read;
    QMetaObject::Connection m_readDone;
};

// One shared read of a chapter's stored text.
struct ChapterTextRead : QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::optional<QString> text;
    QString error;
signals:
    void finished();
};

// The edits the highlight sheets make to one stored highlight, and their reads of its passage. Each result
// comes as a signal, and only while this object (and so its view) still exists; a write that has started
// completes regardless. A failed write gives `failed` and nothing else.
class HighlightEdits : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit HighlightEdits(QObject *parent = nullptr);
    bool busy() const { return m_busy > 0; }

    Q_INVOKABLE void updateNote(qint64 id, const QString &note);
    Q_INVOKABLE void updateColor(qint64 id, const QString &colorKey);
    Q_INVOKABLE void remove(qint64 id);
    // Copies the passage cut from the stored chapter text (never the snippet): `copied(true)`, or
    // `copied(false)` when there is none.
    Q_INVOKABLE void copyPassage(const QVariantMap &item);
    // The passage cut from the stored chapter text, else the snippet; `shareReady(data)` with the card's
    // content, or `nothingToShare()` when both are blank.
    Q_INVOKABLE void prepareShare(const QVariantMap &item);
    // The highlight palette as the reader's preferences make it: built-in colours not hidden, then custom ones.
    Q_INVOKABLE static QVariantList palette();

    // The text a share card carries: the chapter text's passage when it has more than white space, else the
    // snippet; trimmed. Empty: nothing to share.
    static QString shareQuote(const std::optional<QString> &passage, const QString &snippet);

signals:
    void busyChanged();
    void noteSaved(const QString &note);
    void colorChanged(const QString &colorKey);
    void removed();
    void copied(bool ok);
    void shareReady(const QVariantMap &data);
    void nothingToShare();
    void failed(const QString &error);

private:
    void run(QCoro::Task<> write, std::function<void(HighlightEdits *)> after);
    int m_busy = 0;
};

// The content of one share card, as the card view draws it.
struct HighlightShareData
{
    QString quote;
    QString title;
    QString author;
    int chapterIdx = 0;
    QRgb color = 0;
    std::optional<QString> chapterTitle;
    std::optional<QString> note;
    QString coverSource; // "file:" or "http(s):" address; empty for none
};

// Collects a card's content: the owner's title, author and cover ("book:" keys from user_books, shown with the
// user's own title and author; novels with the source's), the colour with its fallback.
QCoro::Task<HighlightShareData> buildHighlightShareData(AppDatabase &db, int chapterIdx,
                                                        std::optional<QString> chapterTitle, QString colorKey,
                                                        QString quote, std::optional<QString> note, QString ownerKey);
QVariantMap highlightShareMap(const HighlightShareData &data);
// The card of a highlight map (as the marks lists give it): the passage of its stored chapter text, else its
// snippet; none when both are blank. From the reader `shown` is given (empty when the highlight's chapter is not
// on screen): the words the reader shows for it, else the snippet, else the stored chapter text.
QCoro::Task<std::optional<QVariantMap>> highlightShareDataFor(QVariantMap item,
                                                              std::optional<QString> shown = std::nullopt);

// The share screen's work: fitting the passage into the card and sending the card out as a PNG three times its
// size. This desktop has no share sheet: the image goes to the exported-file delivery (a save dialog or
// Downloads) and a snack says where it went.
class HighlightShareModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit HighlightShareModel(QObject *parent = nullptr);
    bool busy() const { return m_busy; }

    // The size, the passage (shortened in its middle when even 12 does not fit) and its line limit, for a
    // passage in `family` with line height 1.45 inside width × height.
    // A size in pixels as the point size the card sets (half sizes survive).
    Q_INVOKABLE static qreal pointSize(qreal pixels);
    Q_INVOKABLE QVariantMap fitPassage(const QString &text, const QString &family, qreal width, qreal height) const;
    // Shares `card` as the other cards are shared (`StatsCardShareService::shareCard`); a second press while one
    // is on its way does nothing.
    Q_INVOKABLE void share(QQuickItem *card);

signals:
    void busyChanged();
    void shared(const QString &path);
    void failed(const QString &error);

private:
    bool m_busy = false;
};
