#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

class AppDatabase;
class AppScope;
class DistinctWatchBase;
class LibraryService;

// The novels whose finished prompt was set aside in this run (kept in memory only: after a restart the prompt
// may appear again).
class FinishedPromptDismissals : public QObject
{
    Q_OBJECT
public:
    static FinishedPromptDismissals &instance();
    static std::unique_ptr<FinishedPromptDismissals> create(AppScope &);
    bool contains(const QString &key) const { return m_keys.contains(key); }
    void add(const QString &key);

signals:
    void changed();

private:
    QSet<QString> m_keys;
};

// What the prompt needs of one novel row, watched.
struct FinishedPromptFacts {
    bool known = false;
    QString title;
    // The display status (a custom status first) is "completed".
    bool completed = false;
    // The reading status is already finished.
    bool finished = false;
    bool operator==(const FinishedPromptFacts &) const = default;
};

// The card the continuous reader places after the last chapter: it offers to mark a completed novel as
// finished, or to stop asking for this run. It shows only for a known, completed novel that is not finished
// and was not set aside.
class FinishedPromptModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
public:
    // Without a database and service: those of the application, looked up when first needed.
    explicit FinishedPromptModel(QObject *parent = nullptr);
    FinishedPromptModel(AppDatabase &db, LibraryService &service, QObject *parent = nullptr);
    ~FinishedPromptModel() override;

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    bool shown() const;
    QString title() const { return m_facts.title; }
    const FinishedPromptFacts &facts() const { return m_facts; }

    // Sets the reading status to finished (no snack bar, no undo); the watched row then hides the card.
    Q_INVOKABLE void markFinished();
    Q_INVOKABLE void dismiss();

signals:
    void novelKeyChanged();
    void changed();

private:
    AppDatabase *m_db = nullptr;
    LibraryService *m_service = nullptr;
    QString m_key;
    FinishedPromptFacts m_facts;
    std::unique_ptr<DistinctWatchBase> m_watch;
};
