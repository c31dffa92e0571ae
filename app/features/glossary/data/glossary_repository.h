#pragma once

#include "features/ai/domain/chunk_glossary.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class AppDatabase;
class SqlConnection;
struct GlossaryTermLocal;
template <class T>
class QueryWatcher;

GlossaryTerm glossaryTermOf(const GlossaryTermLocal &row);

// A novel's glossary in one glossary language, over `novel_glossary_terms`. Model replies merge in (at most
// 2,000 terms per novel and language through the model; ignored terms never come back), reader edits lock a
// term. Each write is one transaction.
class GlossaryRepository
{
public:
    static constexpr int kModelTermCap = 2000;

    explicit GlossaryRepository(AppDatabase &db) : m_db(db) {}

    // Every term, ignored ones too, by source; a new list after every change of the table.
    std::unique_ptr<QueryWatcher<QList<GlossaryTerm>>> watch(QString novelKey, QString lang, QObject *parent = nullptr);
    QCoro::Task<QList<GlossaryTerm>> active(QString novelKey, QString lang);
    // A reply's proposals (the first of each source) and the use of the terms that were sent.
    QCoro::Task<> absorb(QString novelKey, QString lang, QList<GlossaryCandidate> found, QList<GlossaryTerm> used,
                         std::optional<int> chapterIdx);
    // A reader's edit; a changed source renames the term and keeps its history and hits.
    QCoro::Task<> save(QString novelKey, QString lang, GlossaryTerm edited, std::optional<QString> sourceBefore);
    QCoro::Task<> setIgnored(QString novelKey, QString lang, QString source, bool ignored);
    QCoro::Task<> remove(QString novelKey, QString lang, QString source);
    QCoro::Task<> markAllSeen(QString novelKey, QString lang);

private:
    AppDatabase &m_db;
};

// The remote switch of the whole glossary ("ai_glossary_enabled", on by default).
bool glossaryRemoteEnabled();
// The novel's glossary switch as stored (on without a settings row), and off whenever the remote switch is.
QCoro::Task<bool> glossaryEnabledFor(QString novelKey);

// What chapter translation gets of the glossary: a chunk glossary per chapter while the novel's glossary is
// on, and the terms in a title or synopsis. Failures are logged and read as no glossary.
class GlossaryChunkSource final : public ChunkGlossarySource
{
public:
    QCoro::Task<std::shared_ptr<ChunkGlossary>> open(QString novelKey, QString lang, int chapterIdx) override;
    QCoro::Task<QList<GlossaryTerm>> lookupTerms(QString novelKey, QString lang, QString text) override;
    QCoro::Task<bool> enabledFor(QString novelKey) override;
};
