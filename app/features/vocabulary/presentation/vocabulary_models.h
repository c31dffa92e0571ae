#pragma once

#include "features/vocabulary/domain/vocab_review.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>
#include <memory>

class QueryWatcherBase;
template <class T>
class QueryWatcher;

// The vocabulary list: every saved word, newest first, filtered by a search and a mastery band, with the counts
// of the bands and the number of words due.
class SavedWordsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(QVariantList words READ words NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(int filter READ filter NOTIFY changed)
    Q_PROPERTY(int dueCount READ dueCount NOTIFY dueChanged)
public:
    explicit SavedWordsModel(QObject *parent = nullptr);
    ~SavedWordsModel() override;

    bool loading() const;
    bool failed() const;
    int totalCount() const;
    QVariantList words() const;
    QVariantList chips() const;
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // -1 for every band.
    int filter() const { return m_filter; }
    // The all-words chip (-1) clears the filter; a band's chip sets it, or clears it when it is already set.
    Q_INVOKABLE void tapChip(int band);
    int dueCount() const;
    Q_INVOKABLE void remove(qint64 id);
    Q_INVOKABLE void resetProgress(qint64 id);

signals:
    void changed();
    void dueChanged();

private:
    std::unique_ptr<QueryWatcher<QList<SavedWordItem>>> m_list;
    std::unique_ptr<QueryWatcher<int>> m_due;
    QString m_query;
    int m_filter = -1;
};

// One visit of the flashcard review, in the classic or the swipe mode: the current card, its sides, the grade
// and undo with their writes in order, the swipe gesture and the summary.
class FlashcardReviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    // The cards under the top one that the deck draws: at most two.
    Q_PROPERTY(QVariantList beneath READ beneath NOTIFY changed)
    // Speech is there to say the word; without it the card shows no speaker button.
    Q_PROPERTY(bool canPronounce READ canPronounce CONSTANT)
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    Q_PROPERTY(bool contextShown READ contextShown NOTIFY changed)
    Q_PROPERTY(int reviewed READ reviewed NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(bool hadCards READ hadCards NOTIFY changed)
    Q_PROPERTY(bool swipeMode READ swipeMode NOTIFY changed)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY changed)
    Q_PROPERTY(double dragX READ dragX NOTIFY dragChanged)
    Q_PROPERTY(double dragY READ dragY NOTIFY dragChanged)
    Q_PROPERTY(int dragGrade READ dragGrade NOTIFY dragChanged)
    Q_PROPERTY(double dragProgress READ dragProgress NOTIFY dragChanged)
public:
    static constexpr const char *kModeKey = "flashcard_mode";
    static constexpr const char *kHintSeenKey = "flashcard_swipe_hint_seen";

    explicit FlashcardReviewModel(QObject *parent = nullptr);
    ~FlashcardReviewModel() override;

    bool loaded() const { return m_session.loaded(); }
    bool finished() const { return m_session.loaded() && m_session.queue().isEmpty(); }
    QVariantMap card() const;
    QVariantList beneath() const;
    bool revealed() const { return m_revealed; }
    bool contextShown() const { return m_contextShown || m_revealed; }
    int reviewed() const { return m_session.reviewed(); }
    int total() const { return m_session.total(); }
    bool canUndo() const { return m_session.canUndo(); }
    bool hadCards() const { return m_session.total() > 0; }
    QString summaryTitle() const;
    QString summaryText() const;
    bool swipeMode() const { return m_swipe; }
    // The swipe hint over the deck: shown the first time the swipe mode is seen on a visit, until dismissed once.
    bool hintVisible() const { return m_hintVisible; }
    Q_INVOKABLE void dismissHint();

    Q_INVOKABLE void reveal();
    Q_INVOKABLE void toggleReveal();
    Q_INVOKABLE void showContext();
    // 0 again, 1 good, 2 easy.
    Q_INVOKABLE void grade(int grade);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void setSwipeMode(bool swipe);

    // The top card's drag in the swipe mode, and its release with the finger's velocity in px/s over the deck's
    // size: a grade, or the card snaps back.
    Q_INVOKABLE void drag(double dx, double dy, double width, double height);
    Q_INVOKABLE int release(double vx, double vy, double width, double height);
    // The same decision without grading: the view throws the card first and grades when the throw ends.
    Q_INVOKABLE int decide(double vx, double vy, double width, double height);
    // Where a card thrown for a grade lands, from where it is: {x, y}.
    Q_INVOKABLE QPointF throwTarget(int grade, double x, double y, double width, double height) const;
    double dragX() const { return m_gesture.dx(); }
    double dragY() const { return m_gesture.dy(); }
    int dragGrade() const;
    double dragProgress() const { return m_dragProgress; }

    bool canPronounce() const { return bool(pronouncer()); }
    // Says the current card's word in its language.
    Q_INVOKABLE void pronounce();
    // Speech installs how a word is said (the word, its language); none leaves the cards silent.
    static std::function<void(const QString &word, const QString &language)> &pronouncer();

    // Tests: the words instead of the due ones of the database, and the writes not yet done.
    void loadWords(QList<SavedWordItem> words);
    int pendingWrites() const { return int(m_writes->pending.size()) + (m_writes->writing ? 1 : 0); }

signals:
    void changed();
    void dragChanged();
    void mastered(const QString &text);

private:
    QCoro::Task<> load();
    // Grades and undos reach the database one at a time, in the order given.
    void enqueue(std::function<QCoro::Task<>()> write);
    struct WriteQueue {
        std::deque<std::function<QCoro::Task<>()>> pending;
        bool writing = false;
    };
    // The queue outlives the screen: writes already given run to their end.
    static QCoro::Task<> drain(std::shared_ptr<WriteQueue> queue);
    void cardChanged();

    FlashcardSession m_session;
    SwipeGesture m_gesture;
    double m_dragProgress = 0;
    bool m_revealed = false;
    bool m_contextShown = false;
    bool m_swipe = false;
    bool m_hintAsked = false;
    bool m_hintVisible = false;
    void checkHint();
    std::shared_ptr<WriteQueue> m_writes = std::make_shared<WriteQueue>();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
