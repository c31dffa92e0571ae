#pragma once

#include "features/story/domain/story_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AppScope;

// The story companion's short digest of a translated chapter (ChapterDigest), read from a translation reply's
// appendix. Chapter translation only collects it per chunk and hands it on.

inline constexpr const char *kDigestMarker = "<<<DIGEST>>>";
inline constexpr const char *kEntitiesMarker = "<<<ENTITIES>>>";

// How the model appends the digest, written in the language of `label`.
QString translationDigestInstructions(const QString &label);

struct DigestSplit {
    std::optional<ChapterDigest> digest;
    QString text;
};
// Splits a reply at its last digest marker; a term list after the digest goes back to the text (after "\n\n"),
// so it can still be split off.
DigestSplit splitDigestAppendix(const QString &reply);

// The chapter-digest side of chapter translation; the story companion installs the real one. This default
// wants no digest and saves nothing.
class TranslationDigests
{
public:
    virtual ~TranslationDigests() = default;
    static TranslationDigests &instance();
    static std::unique_ptr<TranslationDigests> create(AppScope &);
    virtual QCoro::Task<bool> wanted(QString novelKey, QString lang, QString targetCode);
    virtual QCoro::Task<> save(QString novelKey, int chapterIdx, QString lang, QString model,
                               QList<QList<ChapterDigest>> perChunk);
};
