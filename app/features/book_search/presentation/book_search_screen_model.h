#pragma once

#include "features/book_search/data/book_search.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The chosen match mode and the last five queries of the in-book search, in the preference store. Failures
// read as the defaults and write nothing.
namespace BookSearchPrefs {
inline const QString kModeKey = QStringLiteral("in_book_search_mode");
inline const QString kRecentKey = QStringLiteral("in_book_search_recent");
SearchMatchMode mode();
void setMode(SearchMatchMode mode);
QStringList recent();
QStringList addRecent(const QString &query);
void clearRecent();
} // namespace BookSearchPrefs

// The in-book search screen's state over the novel's search session: the field's text (a search runs 500 ms
// after the last change, or at once on submit), the body to show, the hit rows, the footer's status and the
// match mode. Everything about the search lives in the session, so a reopened screen shows the last search.
class BookSearchScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(int chapterCount MEMBER m_chapterCount NOTIFY stateChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // "idle", "nothingDownloaded", "noMatches", "searching" or "hits".
    Q_PROPERTY(QString body READ body NOTIFY stateChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool capped READ capped NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(bool statusShown READ statusShown NOTIFY stateChanged)
    Q_PROPERTY(int scanned READ scanned NOTIFY stateChanged)
    Q_PROPERTY(int total READ total NOTIFY stateChanged)
    Q_PROPERTY(int hitCount READ hitCount NOTIFY stateChanged)
    Q_PROPERTY(int notDownloaded READ notDownloaded NOTIFY stateChanged)
    Q_PROPERTY(QString query READ query NOTIFY stateChanged)
    Q_PROPERTY(int mode READ mode NOTIFY stateChanged)
    Q_PROPERTY(bool wholeWordAllowed READ wholeWordAllowed NOTIFY textChanged)
    Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)
public:
    static constexpr int kDebounceMs = 500;

    explicit BookSearchScreenModel(QObject *parent = nullptr);
    ~BookSearchScreenModel() override;

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    QString text() const { return m_text; }
    QString body() const;
    QVariantList rows() const { return m_rows; }
    bool capped() const;
    bool running() const;
    double progress() const;
    bool statusShown() const;
    int scanned() const;
    int total() const;
    int hitCount() const;
    int notDownloaded() const;
    QString query() const;
    int mode() const;
    bool wholeWordAllowed() const { return !queryLacksWordBreaks(m_text); }
    QStringList recent() const { return m_recent; }
    BookSearchSession *session() const { return m_session.get(); }

    // Opens on the initial query (the session's last one when empty) in the stored mode, or the session's
    // when it has a result.
    Q_INVOKABLE void start(const QString &initialQuery);
    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void setMode(int mode);
    Q_INVOKABLE void useRecent(const QString &query);
    Q_INVOKABLE void clearRecent();
    Q_INVOKABLE void remember();
    // The outside look-ups of the field's text, by tab: 0 a web search, 1 the Wikipedia edition of the interface
    // language `localeName`, 2 the translation sheet. Remembers the query and answers the address to open (the
    // query itself for the translation), or "" when the field holds nothing to look up.
    Q_INVOKABLE QString outsideLookup(int tab, const QString &localeName);
    static QString webSearchAddress(const QString &query);
    static QString wikipediaAddress(const QString &query, const QString &localeName);
    // Remembers the query and selects the hit; its chapter and offset ({chapterIdx, start}), empty when the
    // index is out of range.
    Q_INVOKABLE QVariantMap pick(int index);

signals:
    void novelKeyChanged();
    void textChanged();
    void stateChanged();
    void rowsChanged();
    void recentChanged();

private:
    void runNow();
    void onSessionChanged();

    QString m_novelKey;
    int m_chapterCount = 0;
    QString m_text;
    QStringList m_recent;
    QVariantList m_rows;
    int m_rowsFor = -1; // hits the rows were built from
    std::shared_ptr<BookSearchSession> m_session;
    QTimer m_debounce;
};
