#pragma once

#include "features/marks/domain/marks_model.h"

#include <QColor>
#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppDatabase;
class QueryWatcherBase;

// The display maps of the marks the views show (plain values; texts go to `Text.PlainText` views).
namespace MarksMaps {
QVariantMap owner(const std::optional<MarkOwner> &owner);
QVariantMap item(const MarkHighlightItem &item);
QVariantMap item(const BookmarkItem &item);
QVariantMap item(const ChapterNoteItem &item);
} // namespace MarksMaps

// The marks tab: the three watched lists of every mark of the library, grouped and searched. The chosen kind
// and the search text live for the whole run of the application, not with the screen.
class MarksScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList counts READ counts NOTIFY listsChanged)   // per kind; -1 while loading
    Q_PROPERTY(QVariantList groups READ groups NOTIFY listsChanged)   // of the chosen kind, searched
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    Q_PROPERTY(QString error READ error NOTIFY listsChanged)
public:
    explicit MarksScreenModel(QObject *parent = nullptr);
    ~MarksScreenModel() override;
    // Tests and previews: the database to read (the application's by default).
    void setDatabase(AppDatabase *db);

    int kind() const;
    void setKind(int kind);
    QString query() const;
    void setQuery(const QString &query);
    QVariantList counts() const;
    QVariantList groups() const;
    bool loading() const;
    QString error() const;

    Q_INVOKABLE void deleteBookmark(qint64 id);
    Q_INVOKABLE void renameBookmark(qint64 id, const QString &label);
    Q_INVOKABLE void deleteNote(const QString &ownerKey, int chapterIdx);
    // Opens a mark's place in the reader; false when its book is no longer in the library (the snack is shown).
    Q_INVOKABLE bool openPlace(const QVariantMap &owner, int chapterIdx, const QVariant &scrollPercent,
                               const QVariant &highlightOffset);

    // The groups of one kind for a search, as the view gets them (tests).
    QVariantList groupsOf(MarksKind kind, const QString &query) const;

signals:
    void kindChanged();
    void queryChanged();
    void listsChanged();

private:
    void start();
    AppDatabase &db();
    struct Lists;
    std::unique_ptr<Lists> m_lists;
    AppDatabase *m_db = nullptr;
};

// One novel's or book's notebook: its chapters with notes and highlights, narrowed to one chapter or not, and
// the Markdown export.
class NotebookModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(int chapter READ chapter WRITE setChapter NOTIFY chaptersChanged) // -1: every chapter
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QVariantList chapters READ chapters NOTIFY chaptersChanged)        // shown ones
    Q_PROPERTY(QVariantList chapterIndexes READ chapterIndexes NOTIFY chaptersChanged) // every one with marks
    Q_PROPERTY(int highlightCount READ highlightCount NOTIFY chaptersChanged)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY chaptersChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY chaptersChanged)
    Q_PROPERTY(QString error READ error NOTIFY chaptersChanged)
public:
    explicit NotebookModel(QObject *parent = nullptr);
    ~NotebookModel() override;
    void setDatabase(AppDatabase *db);

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    int chapter() const { return m_chapter; }
    void setChapter(int chapter);
    QString title() const { return m_title; }
    QVariantList chapters() const;
    QVariantList chapterIndexes() const;
    int highlightCount() const;
    int noteCount() const;
    bool loading() const;
    QString error() const;

    // Writes the shown chapters as Markdown and hands the file to the user; the outcome is a snack.
    Q_INVOKABLE void exportMarkdown();
    // The location of a notebook: "/notebook?key=…" and "&ch=…" when a chapter is given (-1: none).
    Q_INVOKABLE static QString location(const QString &key, int chapter);
    Q_INVOKABLE static void openReader(const QString &key, int chapterIdx, const QVariant &highlightOffset);

signals:
    void novelKeyChanged();
    void titleChanged();
    void chaptersChanged();

private:
    void start();
    AppDatabase &db();
    struct Lists;
    std::unique_ptr<Lists> m_lists;
    AppDatabase *m_db = nullptr;
    QString m_key;
    int m_chapter = -1;
    QString m_title;
};

// What the bookmark sheet lists of one owner: its bookmarks, highlights and chapter notes (all watched), and the
// bookmark and note operations it offers.
class BookmarkSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(QVariantList bookmarks READ bookmarks NOTIFY listsChanged)
    Q_PROPERTY(QVariantList highlights READ highlights NOTIFY listsChanged)
    Q_PROPERTY(QVariantList notes READ notes NOTIFY listsChanged)
    Q_PROPERTY(QVariantList loaded READ loaded NOTIFY listsChanged)  // per pane
    Q_PROPERTY(QVariantList errors READ errors NOTIFY listsChanged)  // per pane
    Q_PROPERTY(QVariantList transferSources READ transferSources NOTIFY listsChanged)
    // The highlights pane's filters and order, for as long as the sheet is open.
    Q_PROPERTY(int chapterFilter READ chapterFilter WRITE setChapterFilter NOTIFY filterChanged)
    Q_PROPERTY(QString colorFilter READ colorFilter WRITE setColorFilter NOTIFY filterChanged)
    Q_PROPERTY(bool noteFilter READ noteFilter WRITE setNoteFilter NOTIFY filterChanged)
    Q_PROPERTY(bool newestFirst READ newestFirst WRITE setNewestFirst NOTIFY filterChanged)
    Q_PROPERTY(bool filterActive READ filterActive NOTIFY filterChanged)
    Q_PROPERTY(QVariantList shownHighlights READ shownHighlights NOTIFY shownChanged)
    Q_PROPERTY(QVariantList highlightChapters READ highlightChapterList NOTIFY listsChanged)
    Q_PROPERTY(QVariantList highlightColors READ highlightColorList NOTIFY listsChanged)
public:
    explicit BookmarkSheetModel(QObject *parent = nullptr);
    ~BookmarkSheetModel() override;
    void setDatabase(AppDatabase *db);

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    QVariantList bookmarks() const;
    QVariantList highlights() const;
    QVariantList notes() const;
    QVariantList loaded() const;
    QVariantList errors() const;
    QVariantList transferSources() const;
    int chapterFilter() const { return m_filter.chapter; }
    void setChapterFilter(int chapter);
    QString colorFilter() const { return m_filter.color; }
    void setColorFilter(const QString &key);
    bool noteFilter() const { return m_filter.withNote; }
    void setNoteFilter(bool on);
    bool newestFirst() const { return m_filter.sort == HighlightSort::dateDesc; }
    void setNewestFirst(bool on);
    bool filterActive() const { return m_filter.active(); }
    QVariantList shownHighlights() const;
    QVariantList highlightChapterList() const;
    QVariantList highlightColorList() const;
    // Clears the three filters; the order stays.
    Q_INVOKABLE void clearFilters();

    Q_INVOKABLE void addBookmark(int chapterIdx, const QString &chapterTitle, double fraction);
    Q_INVOKABLE void renameBookmark(qint64 id, const QString &label);
    Q_INVOKABLE void deleteBookmark(qint64 id);
    Q_INVOKABLE void deleteNote(int chapterIdx);
    Q_INVOKABLE bool hasNoteFor(int chapterIdx) const;
    Q_INVOKABLE void openTransfer();

signals:
    void novelKeyChanged();
    void listsChanged();
    void filterChanged();
    void shownChanged();
    void bookmarkAdded();

private:
    void start();
    void filterEdited();
    AppDatabase &db();
    struct Lists;
    std::unique_ptr<Lists> m_lists;
    AppDatabase *m_db = nullptr;
    QString m_key;
    HighlightFilter m_filter;
};

// The chapter note editor's reads and writes: the body when it opens, save and delete.
class ChapterNoteEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey MEMBER m_key NOTIFY inputChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx NOTIFY inputChanged)
    Q_PROPERTY(QString initialBody READ initialBody NOTIFY loadedChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit ChapterNoteEditorModel(QObject *parent = nullptr);
    void setDatabase(AppDatabase *db) { m_db = db; }
    QString initialBody() const { return m_initial; }
    bool loaded() const { return m_loaded; }
    bool busy() const { return m_busy; }

    Q_INVOKABLE void load();
    // Saves `text`; `saved(deleted)` follows once it is stored (deleted: the text was blank).
    Q_INVOKABLE void save(const QString &text);
    Q_INVOKABLE void remove();
    // Whether the field's text differs from the stored one, blanks around either ignored.
    Q_INVOKABLE bool isDirty(const QString &text) const { return text.trimmed() != m_initial.trimmed(); }
    // Previews: the body as if read.
    void setInitialBody(const QString &body);

signals:
    void inputChanged();
    void loadedChanged();
    void busyChanged();
    void saved(bool deleted);
    void failed(const QString &error);

private:
    AppDatabase &db();
    void write(const QString &text);
    AppDatabase *m_db = nullptr;
    QString m_key;
    int m_chapterIdx = -1;
    QString m_initial;
    bool m_loaded = false;
    bool m_busy = false;
};

// Where the bookmark sheet offers "From another source": none until the bookmark transfer area fills it.
// `sources` answers what is known now; the filling area emits sourcesChanged once an answer arrives.
class BookmarkTransferSeam : public QObject
{
    Q_OBJECT
public:
    static BookmarkTransferSeam &instance();
    std::function<QVariantList(const QString &ownerKey)> sources;
    std::function<void(QObject *context, const QString &ownerKey, const QVariantList &sources)> open;

signals:
    void sourcesChanged(const QString &ownerKey);
};

// The marks' ways out: the notebook page, the reader at a place, and the colour of a highlight.
class MarksNav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Pushes the notebook of `key` (chapter -1: all); `onOpenMark` (a function or null) is how it opens a mark
    // when it was opened from the reader.
    Q_INVOKABLE static void openNotebook(const QString &key, int chapter, const QJSValue &onOpenMark);
    Q_INVOKABLE static void openReader(const QString &key, int chapterIdx, const QVariant &scrollPercent,
                                       const QVariant &highlightOffset);
    Q_INVOKABLE static void back();
    // The colour of a highlight's key, fully opaque; `fallback` for a key that names none.
    Q_INVOKABLE static QColor highlightColor(const QString &key, const QColor &fallback);
    // The colour of a highlight's key as stored (built-in colours are translucent); `fallback` at 40 % for a
    // key that names none.
    Q_INVOKABLE static QColor tileColor(const QString &key, const QColor &fallback);
    // Accent-coloured text: the theme's accent text on dark backgrounds; on light ones the accent darkened until
    // it reads (the accent text colour is made for dark backgrounds and is pale on paper and on tinted tiles).
    Q_INVOKABLE static QColor accentInk(const QColor &accentText, bool dark);
    // Runs of white space as one space, outer white space removed.
    Q_INVOKABLE static QString oneLine(const QString &text) { return text.simplified(); }
    // "MMM d, y · HH:mm" in local time, in the current language.
    Q_INVOKABLE static QString highlightTime(const QDateTime &at);
};

// Installs the marks area into the reader screen: the "bookmark" and "chapterNote" actions open the bookmark
// sheet and the note editor, the chapter note reads, and the notes changed signal.
void installMarksIntoReader();
// The bookmark sheet of an owner over the application's window, from views outside the reader.
void openBookmarksOutsideReader(const QString &ownerKey);
QList<QPair<QString, QUrl>> marksScreens();
void registerMarksQml();
