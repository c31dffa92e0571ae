#pragma once

#include "features/library/data/library_search_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <memory>
#include <optional>

class AppDatabase;

// The last five queries of a search, newest first, in a string-list preference. Store failures read as none and
// write nothing.
namespace RecentQueries {
inline constexpr int kKept = 5;
QStringList load(const QString &key);
// The normalised query first, then the stored ones that differ from it, at most five; saved and returned (an
// empty query changes nothing).
QStringList add(const QString &key, const QString &query);
void clear(const QString &key);
} // namespace RecentQueries

// The last five library searches, newest first, in the preference "library_search_recent".
namespace LibrarySearchRecent {
inline const QString kKey = QStringLiteral("library_search_recent");
QStringList load();
// The normalised query first, then the stored ones that differ from it, at most five; saved and returned.
// An empty list on any failure.
QStringList add(const QString &query);
void clear();
} // namespace LibrarySearchRecent

// The logic of the library search screen: loading, the debounced runs, the three result sections, the recent
// searches and what each tap opens. The QML view binds to `rows` (one flat list of section labels, result
// rows and notes, every text already taken from the catalogue) and calls the invokables.
class LibrarySearchController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool idle READ idle NOTIFY rowsChanged)
    Q_PROPERTY(QStringList recents READ recents NOTIFY recentsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY rowsChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY rowsChanged)
public:
    static constexpr std::chrono::milliseconds kDebounce{500};
    static constexpr std::chrono::milliseconds kRulesWait{3000};

    // `rulesFor` gives an item's term rules (none: no rules).
    LibrarySearchController(AppDatabase &db, TermRulesLookup rulesFor = {}, QObject *parent = nullptr);
    ~LibrarySearchController() override;

    // Fills the field with the trimmed initial query, loads, then runs and remembers that query.
    QCoro::Task<> open(QString initialQuery = {});

    QString text() const { return m_text; }
    bool idle() const;
    QStringList recents() const { return m_recents; }
    QVariantList rows() const { return m_rows; }
    bool progressVisible() const;
    double progressValue() const;

    Q_INVOKABLE void textEdited(const QString &text);
    Q_INVOKABLE void submit(const QString &text);
    Q_INVOKABLE void useRecent(const QString &query);
    Q_INVOKABLE void clearField();
    Q_INVOKABLE void clearRecents();
    Q_INVOKABLE void openEntry(int index);
    Q_INVOKABLE void openChapter(int index);
    Q_INVOKABLE void openHit(int group, int hit);
    Q_INVOKABLE void seeAll(int group);

    // State the tests and the view read.
    const QList<LibraryEntryMatch> &entryMatches() const { return m_entryMatches; }
    const QList<ChapterTitleMatch> &chapterMatches() const { return m_chapterMatches; }
    int chapterTotal() const { return m_chapterTotal; }
    const std::optional<LibraryTextProgress> &textProgress() const { return m_progress; }
    QString lastRunQuery() const { return m_lastRun; }
    int runs() const { return m_runCounter; }
    bool loaded() const { return m_loaded; }

signals:
    void textChanged();
    void rowsChanged();
    void recentsChanged();
    // The screen closes (Cancel, or an item opened in its page).
    void closeRequested();
    // A location to push over the search screen (it stays below).
    void navigate(const QString &location);
    // The item's page replaces the search screen.
    void openItemPage(const QString &location);
    // The in-book search of the item, opened on the query.
    void bookSearchRequested(const QString &readerKey, int chapterCount, const QString &query);
    // The in-book search session of the item takes these hits and selects one.
    void hitsAdopted(const QString &readerKey, const QList<SearchHit> &hits, bool capped, int fileCount,
                     const QString &query, int selected);
    void focusField();
    void unfocusField();

private:
    QCoro::Task<> load();
    void run(const QString &text);
    void remember(const QString &text);
    void recomputeEntries();
    void rebuildRows();
    QCoro::Task<> debounce(int generation);
    QCoro::Task<QList<TermRule>> rulesFor(QString readerKey);

    AppDatabase &m_db;
    LibrarySearchService m_service;
    TermRulesLookup m_rulesFor;
    QString m_text;
    QString m_initial;
    QList<LibrarySearchEntry> m_entries;
    ChapterTitleIndex m_index;
    QStringList m_recents;
    QString m_lastRun;
    QList<LibraryEntryMatch> m_entryMatches;
    QList<ChapterTitleMatch> m_chapterMatches;
    int m_chapterTotal = 0;
    std::unique_ptr<LibraryTextSearch> m_search;
    std::optional<LibraryTextProgress> m_progress;
    int m_runCounter = 0;
    int m_debounceGeneration = 0;
    bool m_loaded = false;
    QVariantList m_rows;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The title face for a text group: the serif display face draws Latin (to U+024F, combining marks, Latin
// Extended Additional, general punctuation and currency signs); anything else uses the interface face.
bool serifFaceDraws(const QString &title);
// The highlighted parts of a text: before, match, after, with the range clamped to the text.
QStringList markedParts(const QString &text, std::optional<TextRange> range);
