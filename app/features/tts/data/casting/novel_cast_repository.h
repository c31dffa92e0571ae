#pragma once

#include "core/database/query_watcher.h"
#include "core/database/tables/generated/novel_cast_members_table.h"
#include "features/tts/domain/multi_voice/auto_cast.h"
#include "features/tts/domain/multi_voice/cast_rules.h" // safePortraitName
#include "features/tts/domain/multi_voice/speaker_attributor.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// A character the planner or the AI found, as it is added to a novel's cast.
struct NewCastRecord {
    QString id;
    QString name;
    QStringList aliases;
    QString gender = QStringLiteral("u");
    QString age;
};

// The characters of each novel and the voices they speak with ("novel_cast_members"), and the user's
// per-quote speaker corrections ("speaker_overrides"). Keeps no cache: every call reads or writes the tables,
// each multi-step edit in one transaction on the database worker, portrait files deleted only after the commit.
// Screens follow the cast through the watched queries.
class NovelCastRepository
{
public:
    static inline const QString kEveryone = QStringLiteral("*everyone");
    static inline const QString kUnknown = QStringLiteral("unknown");
    static inline const QString kNarrator = QStringLiteral("narrator");

    explicit NovelCastRepository(AppDatabase &db);

    // ---- Reading ----
    // Every row of the novel except the shared-voice row.
    QCoro::Task<QList<NovelCastMemberLocal>> cast(QString novelKey);
    // The same rows by line count (most first), then name.
    std::unique_ptr<QueryWatcher<QList<NovelCastMemberLocal>>> watchCast(const QString &novelKey, QObject *parent = nullptr);
    std::unique_ptr<QueryWatcher<std::optional<NovelCastMemberLocal>>> watchEveryoneVoice(const QString &novelKey,
                                                                                          QObject *parent = nullptr);
    QCoro::Task<std::optional<NovelCastMemberLocal>> row(QString novelKey, QString characterId);
    QCoro::Task<QMap<int, QString>> overrides(QString novelKey, int chapterIdx, QString textHash);

    // ---- The pipeline's writes ----
    QCoro::Task<> upsertCharacters(QString novelKey, QList<NewCastRecord> records);
    // A chapter's counts are added once, and never for a chapter below one already counted.
    QCoro::Task<> addLineCounts(QString novelKey, int chapterIdx, QHash<QString, int> counts);
    // The changed choices into unlocked rows: voice_id for an offline pool, device_voice otherwise, and pitch.
    QCoro::Task<> saveAutoCast(QString novelKey, QHash<QString, CastChoice> choices, bool offline);

    // ---- The user's edits ----
    QCoro::Task<> setVoice(QString novelKey, QString characterId, bool offline, QString voiceId, double pitch, double rate);
    QCoro::Task<> unlockVoice(QString novelKey, QString characterId);
    QCoro::Task<> setHidden(QString novelKey, QString characterId, bool hidden);
    QCoro::Task<> setVoiceForEveryone(QString novelKey, bool offline, QString voiceId, double pitch, double rate);
    QCoro::Task<> clearVoiceForEveryone(QString novelKey);
    // `fromId` is merged into `intoId`: lines, names, corrections and (when it has none) the picture move over.
    QCoro::Task<> merge(QString novelKey, QString fromId, QString intoId);
    QCoro::Task<> rename(QString novelKey, QString characterId, QString newName);
    QCoro::Task<> setGender(QString novelKey, QString characterId, QString gender);
    // Reads the picked image (at most 20 MiB), scales it to fit 900 × 1200 and stores it under a new name;
    // throws PortraitImageError for a file that does not decode, before the table is touched.
    QCoro::Task<> setPortrait(QString novelKey, QString characterId, QString pickedFile);
    QCoro::Task<> clearPortrait(QString novelKey, QString characterId);
    // Every portrait file a row names, all novels (the start-up sweep keeps these).
    QCoro::Task<QSet<QString>> portraitFiles();
    QCoro::Task<QString> addCharacter(QString novelKey, QString name);
    QCoro::Task<> setOverride(int chapterIdx, QString novelKey, int qid, QString speakerId, QString textHash);

    // The local time written as updated_at (tests fix it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    AppDatabase &m_db;
};

// A picked portrait that is too large or is no image.
class PortraitImageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QStringList decodeAliases(const QString &json);
QString encodeAliases(const QStringList &aliases);
CastEntry castEntryOf(const NovelCastMemberLocal &row);
QHash<QString, QString> mergedIdRedirects(const QList<NovelCastMemberLocal> &rows);
bool onSharedVoice(const NovelCastMemberLocal &row, const NovelCastMemberLocal &shared);
NovelCastMembersCompanion withSharedVoice(const NovelCastMembersCompanion &companion,
                                          const std::optional<NovelCastMemberLocal> &everyone);
// The extension a picked file is stored with: its own when it is a known image kind, else "jpg".
QString portraitExtension(const QString &path);
