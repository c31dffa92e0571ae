#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class AppDatabase;
class ChapterReadsController;
class ChapterService;

// The actions of one chapter for the actions sheet and the context menu. A context is what
// NovelChapterListModel::actionContext gives: novelKey, chapterIdx, chapterCount, readingIndex (or null),
// read, overrides, title — the values the sheet was opened with.
class ChapterActions : public QObject
{
    Q_OBJECT
public:
    // Null: the application's services.
    explicit ChapterActions(ChapterReadsController *reads = nullptr, ChapterService *chapters = nullptr,
                            QObject *parent = nullptr);

    // Each entry as {id, labelKey, icon, hintKey, marks}.
    Q_INVOKABLE QVariantList entries(const QVariantMap &context) const;
    // "toggle", "previous", "rest", "reload" or "report"; rename has its own dialog. `asker` is the view the
    // action was asked from: a report whose stored context comes back after it has gone opens no sheet.
    Q_INVOKABLE void run(const QString &id, const QVariantMap &context, QObject *asker = nullptr);
    Q_INVOKABLE static QString paddedNumber(int chapterIdx);
    // Opens the reader at a location (NovelChapterListModel::readerLocation).
    Q_INVOKABLE static void openReader(const QString &location);

    QCoro::Task<> runAsync(QString id, QVariantMap context, QObject *asker = nullptr);

signals:
    // A reload without the caller's own reload ended; the message for a floating snack bar.
    void reloadFinished(bool ok, const QString &message);

private:
    ChapterReadsController &reads();
    ChapterService &chapters();

    QPointer<ChapterReadsController> m_reads;
    QPointer<ChapterService> m_chapters;
};

// One rename of a chapter: load() reads whether the chapter has a title of its own, then the dialog shows;
// finish() applies what the dialog closed with (undefined or null: cancelled) and emits done() once stored.
class ChapterRenameRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString novelKey MEMBER m_novelKey NOTIFY inputsChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_idx NOTIFY inputsChanged)
    Q_PROPERTY(QString titleShown MEMBER m_titleShown NOTIFY inputsChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY loaded)
    Q_PROPERTY(bool hasCustomTitle READ hasCustomTitle NOTIFY loaded)
public:
    explicit ChapterRenameRequest(QObject *parent = nullptr);
    ChapterRenameRequest(ChapterService *chapters, AppDatabase *db, QObject *parent = nullptr);

    bool ready() const { return m_ready; }
    bool hasCustomTitle() const { return m_hasCustom; }
    void setInputs(const QString &novelKey, int idx, const QString &titleShown);

    Q_INVOKABLE void load();
    Q_INVOKABLE void finish(const QVariant &result);

    QCoro::Task<> loadAsync();
    QCoro::Task<> finishAsync(QVariant result);

signals:
    void inputsChanged();
    void loaded();
    void done();

private:
    ChapterService &chapters();
    AppDatabase &db();

    QPointer<ChapterService> m_chapters;
    AppDatabase *m_db = nullptr;
    QString m_novelKey;
    int m_idx = 0;
    QString m_titleShown;
    bool m_ready = false;
    bool m_hasCustom = false;
};

