#pragma once

#include "features/downloads/data/epub_writer.h"
#include "features/glossary/domain/term_rule.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;

// The state of saving a novel's downloaded chapters as an EPUB book, for the export sheet.
class EpubExportNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(int done READ done NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int saved READ saved NOTIFY changed)
    Q_PROPERTY(int skipped READ skipped NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(bool noticeAccepted READ noticeAccepted NOTIFY changed)
public:
    static constexpr const char *kNoticeKey = "epub_export_notice_accepted";
    using Writer = std::function<void(const EpubBook &, const QString &, const std::function<bool(int, int)> &)>;

    static EpubExportNotifier &instance();
    static std::unique_ptr<EpubExportNotifier> create(AppScope &);
    explicit EpubExportNotifier(AppDatabase *db = nullptr, QObject *parent = nullptr);

    // "idle", "running", "done", "failed" or "cancelled".
    QString phase() const { return m_phase; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    int saved() const { return m_saved; }
    // Chapters marked downloaded whose files are gone; left out of the book.
    int skipped() const { return m_skipped; }
    // The catalogue key of the failure ("epubExportErrorDiskFull", "epubExportErrorIo", "epubExportEmpty",
    // "epubExportRangeNoneDownloaded").
    QString errorKey() const { return m_errorKey; }
    bool noticeAccepted() const;
    Q_INVOKABLE void acceptNotice();

    Q_INVOKABLE void reset();
    Q_INVOKABLE void cancel() { m_cancel->store(true); }
    // Chapters from..to (zero-based, included; none: every downloaded one). The book is written on a worker
    // into a temporary file that is handed to the platform and then removed; on failure or cancel no file
    // is left.
    QCoro::Task<> exportNovel(QString novelKey, std::optional<int> from, std::optional<int> to, bool includeCover);
    Q_INVOKABLE void start(const QString &novelKey, int from, int to, bool includeCover);

    // The export sheet's arguments for one novel: `novel` (novelKey, title, chapterCount) with the downloaded
    // chapters' count, one-based first and last, and their one-based numbers (`downloadedChapters`, ascending)
    // added. Throws when the chapters cannot be read.
    static QCoro::Task<QVariantMap> sheetArgs(AppDatabase &db, QVariantMap novel);
    // The one-based numbers of a novel's downloaded chapters, ascending. Throws when they cannot be read.
    static QCoro::Task<QVariantList> downloadedChapterNumbers(AppDatabase &db, QString novelKey);
    // The same for views that only know the novel: `sheetReady` follows with the arguments; a failed read is
    // logged and nothing follows.
    Q_INVOKABLE void prepareSheet(const QVariantMap &novel);

    // A novel's term rules, which every chapter of its book goes through as on screen; none until the glossary
    // area sets it.
    using TermRulesLookup = std::function<QCoro::Task<QList<TermRule>>(QString novelKey)>;
    static TermRulesLookup &termRules();

    void setWriter(Writer writer) { m_writer = std::move(writer); }
    // Where temporary files go (tests).
    void setTempDir(const QString &dir) { m_tempDir = dir; }

signals:
    void changed();
    void finished(const QString &phase);
    void sheetReady(const QVariantMap &args);

private:
    AppDatabase &db();
    void setPhase(const QString &phase, const QString &errorKey = {});

    AppDatabase *m_db = nullptr;
    Writer m_writer;
    QString m_tempDir;
    QString m_phase = QStringLiteral("idle");
    int m_done = 0;
    int m_total = 0;
    int m_saved = 0;
    int m_skipped = 0;
    QString m_errorKey;
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
};
