/*
 * Backs two QML views, a list of codex entries and a sheet for one entry. The list model watches
 * the notes of a family key; each update starts an asynchronous codex load, and the entries and
 * groups it hands out are computed from the codex last stored. The sheet model copies an entry and
 * that codex, looks up a stored profile and may have one written. Coroutines can outlive their
 * model, so they check that it still exists before touching its members after an await. The sheet
 * can start once the list holds a codex.
 */
#include "features/story/codex/presentation/codex_models.h"

#include "core/database/query_watcher.h"
#include "core/database/tables/generated/story_codex_profiles_table.h"
#include "core/logging/log.h"
#include "core/storage/character_portrait_storage.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/domain/ai_error.h"
#include "features/story/codex/story_codex_repository.h"
#include "features/story/codex/story_codex_source.h"
#include "features/story/data/story_ai_provider.h"
#include "features/story/notes/character_notes_repository.h"
#include "features/story/notes/presentation/character_note_sheet_model.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/localizations.h"

#include <QUrl>

namespace {

const QString kTag = QStringLiteral("StorySoFar");


} // namespace

QString codexPortraitFile(const std::optional<QString> &portraitPath)
{
    if (!portraitPath || portraitPath->isEmpty() || !CharacterPortraitStorage::hasRoot())
        return {};
    const QString name = *portraitPath;
    // The name must be a single path component: "b.png" becomes a file URL, while "a/b.png", ".."
    // or a name with an embedded NUL gives an empty string.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String("..") || name.contains(QChar(0)))
        return {};
    return QUrl::fromLocalFile(CharacterPortraitStorage::pathFor(name)).toString();
}

PeoplePlacesModel::PeoplePlacesModel(QObject *parent) : QObject(parent) {}

PeoplePlacesModel::~PeoplePlacesModel() = default;

void PeoplePlacesModel::start(const QString &familyKey, const QString &openName)
{
    m_familyKey = familyKey;
    m_openName = openName.trimmed();
    // The codex follows the notes: every save or delete rebuilds it.
    m_notes = CharacterNotesRepository().watch(familyKey);
    connect(m_notes.get(), &QueryWatcherBase::updated, this, &PeoplePlacesModel::reload);
}

void PeoplePlacesModel::reload()
{
    // Loads may finish in any order. If run 2 starts while run 1 is still loading, m_run is 2 and
    // the result of run 1 no longer matches, even when it arrives last.
    const int run = ++m_run;
    // The lambda takes its inputs as parameters, not captures: parameters are copied into the
    // coroutine frame, while captures would live in the lambda object, which is gone once reload()
    // returns.
    auto task = [](QPointer<PeoplePlacesModel> self, QString key, int run) -> QCoro::Task<> {
        try {
            auto loading = loadStoryCodex(key);
            StoryCodex codex = co_await loading;
            // A run overtaken by a newer one is dropped.
            if (!self || self->m_run != run)
                co_return;
            self->m_codex = std::move(codex);
            emit self->changed();
        } catch (...) {
            // The tab keeps what it showed (its spinner before the first codex).
            logLine(kTag, QStringLiteral("codex: ") + describeException(std::current_exception()));
        }
    };
    task(this, m_familyKey, run);
}

QString PeoplePlacesModel::takeOpenMatch()
{
    // A call before the first codex does not use up the one attempt, so the view can ask again
    // after the load. Once a codex is there, the attempt is spent even when no entry matches.
    if (m_openHandled || !m_codex || m_openName.isEmpty())
        return {};
    m_openHandled = true;
    for (const CodexEntry &e : m_codex->entries) {
        if (e.matches(m_openName))
            return e.key;
    }
    return {};
}

QVariantMap PeoplePlacesModel::entryMap(const CodexEntry &e)
{
    // An index that is not known is passed as -1, because QML receives plain numbers here. A note
    // of nothing but whitespace counts as no note.
    return {{"key", e.key},
            {"name", e.name},
            {"kind", e.kind},
            {"aliases", e.aliases},
            {"subtitle", e.subtitle()},
            {"hasNote", e.note && !e.note->note.trimmed().isEmpty()},
            {"firstSeen", e.firstSeen ? *e.firstSeen : -1},
            {"lastSeen", e.lastSeen ? *e.lastSeen : -1},
            {"mentions", e.mentions},
            {"portrait", codexPortraitFile(e.portraitPath)}};
}

QVariantList PeoplePlacesModel::entries() const
{
    QVariantList out;
    if (!m_codex)
        return out;
    const QList<CodexEntry> sorted = m_sortFrequent ? sortCodexFrequent(m_codex->entries) : sortCodexRecent(m_codex->entries);
    for (const CodexEntry &e : sorted) {
        // The filter holds a group name as groups() returns it; an empty filter lets every entry
        // through.
        if (m_filter.isEmpty() || codexGroupName(codexGroupOf(e.kind)) == m_filter)
            out.append(entryMap(e));
    }
    return out;
}

QStringList PeoplePlacesModel::groups() const
{
    QStringList out;
    if (!m_codex)
        return out;
    // The result keeps the order of codexGroups(), not that of the entries, and leaves out groups
    // without an entry.
    for (CodexGroup g : codexGroups()) {
        const bool present = std::any_of(m_codex->entries.cbegin(), m_codex->entries.cend(),
                                         [g](const CodexEntry &e) { return codexGroupOf(e.kind) == g; });
        if (present)
            out.append(codexGroupName(g));
    }
    return out;
}

void PeoplePlacesModel::setFilter(const QString &group)
{
    if (m_filter == group)
        return;
    m_filter = group;
    emit changed();
}

void PeoplePlacesModel::setSortFrequent(bool on)
{
    if (m_sortFrequent == on)
        return;
    m_sortFrequent = on;
    emit changed();
}

std::optional<CodexEntry> PeoplePlacesModel::entry(const QString &key) const
{
    if (!m_codex)
        return std::nullopt;
    for (const CodexEntry &e : m_codex->entries) {
        if (e.key == key)
            return e;
    }
    return std::nullopt;
}

CodexProfileModel::CodexProfileModel(QObject *parent) : QObject(parent) {}

CodexProfileModel::~CodexProfileModel()
{
    *m_alive = false;
}

void CodexProfileModel::start(PeoplePlacesModel *people, const QString &entryKey)
{
    // Both early returns leave m_familyKey empty, which write() and entryMap() take as "not
    // started".
    if (!people || !people->codex())
        return;
    const std::optional<CodexEntry> found = people->entry(entryKey);
    if (!found)
        return;
    // The sheet keeps the entry and codex it was opened with; only the note is followed.
    m_familyKey = people->familyKey();
    m_entry = *found;
    m_codex = *people->codex();
    // The key comes from the note's own name, which need not equal the entry's name; liveNote()
    // looks for this key first.
    if (m_entry.note)
        m_noteKey = characterNameKey(m_entry.note->name);
    m_notes = CharacterNotesRepository().watch(m_familyKey);
    connect(m_notes.get(), &QueryWatcherBase::updated, this, &CodexProfileModel::changed);
    // Emitted before load() so that the sheet can show the entry and its description while the
    // stored profile is being fetched.
    emit changed();
    load();
}

QCoro::Task<> CodexProfileModel::load()
{
    // The guards and the copied values live in the coroutine frame, so they stay usable when the
    // model is destroyed during an await. Every resume tests them before a member is read.
    QPointer<CodexProfileModel> self(this);
    std::shared_ptr<bool> alive = m_alive;
    const QString key = m_familyKey;
    const StoryHorizon horizon = m_codex.horizon;
    const QString entryKey = m_entry.key;
    try {
        auto making = storyAiFor(key, horizon);
        const std::shared_ptr<StoryAi> ai = co_await making;
        if (!self || !*alive)
            co_return;
        auto reading = StoryCodexRepository().profile(key, horizon, ai->lang(), entryKey);
        const std::optional<StoryCodexProfileLocal> row = co_await reading;
        if (!self || !*alive)
            co_return;
        if (row) {
            m_profile = row->profile;
            m_throughIdx = int(row->throughIdx);
            emit changed();
            co_return;
        }
        emit changed();
        // An entry known from a note alone, with no mentions, gets no quiet write; the reader can
        // still ask for one, as offerWrite() does not exclude it.
        const bool fromNoteAlone = m_entry.mentions == 0 && m_entry.note.has_value();
        if (!fromNoteAlone && storySoFarRemoteEnabled() && AiServices::instance().ready())
            write(false);
    } catch (...) {
        logLine(kTag, QStringLiteral("profile: ") + describeException(std::current_exception()));
    }
}

QString CodexProfileModel::write(bool ask)
{
    // A second request during a running write is dropped without an error.
    if (m_writing || m_familyKey.isEmpty())
        return {};
    if (ask && !AiServices::instance().ready())
        return QStringLiteral("settings");
    // Set before runWrite(), which runs at once up to its first suspension and clears the flag
    // when it ends. Setting it afterwards could leave the sheet marked as writing after an early
    // failure.
    m_writing = true;
    m_errorText.clear();
    emit changed();
    runWrite();
    return {};
}

QCoro::Task<> CodexProfileModel::runWrite()
{
    QPointer<CodexProfileModel> self(this);
    std::shared_ptr<bool> alive = m_alive;
    const QString key = m_familyKey;
    const StoryHorizon horizon = m_codex.horizon;
    const CodexEntry entry = m_entry;
    std::exception_ptr failure;
    try {
        auto making = storyAiFor(key, horizon);
        const std::shared_ptr<StoryAi> ai = co_await making;
        auto writing = storyProfile(*ai, entry, askSearchFor(key, horizon, ai->lang()));
        const QString profile = co_await writing;
        // Stored even when the sheet has closed meanwhile.
        auto storing = StoryCodexRepository().put(key, ai->lang(), entry.key, profile, horizon.chapterIdx);
        // A failed store counts as a failed write: the earlier m_profile stays and the error text
        // is set, although the new text had been produced.
        co_await storing;
        if (!self || !*alive)
            co_return;
        m_profile = profile;
        m_throughIdx = horizon.chapterIdx;
        m_writing = false;
        emit changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !*alive)
        co_return;
    m_errorText = storyFailureText(failure);
    m_writing = false;
    emit changed();
}

void CodexProfileModel::noteClosed(const QVariant &result)
{
    // A dismissed sheet changes nothing. An empty key, left by a delete, drops m_noteKey, and
    // liveNote() then searches by the entry's name.
    if (!result.isValid() || result.isNull())
        return;
    const QString key = result.toString();
    m_noteKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    emit changed();
}

std::optional<CharacterNote> CodexProfileModel::liveNote() const
{
    // Until the watcher has delivered its first list, the note copied with the entry stands in.
    // After that the remembered key is tried, then the entry's name, which also finds a note made
    // while the sheet is open.
    if (!m_notes || !m_notes->hasValue())
        return m_entry.note;
    const QList<CharacterNote> &notes = m_notes->value();
    if (m_noteKey) {
        for (const CharacterNote &n : notes) {
            if (n.key() == *m_noteKey)
                return n;
        }
    }
    return findCharacterNote(notes, m_entry.name);
}

QVariantMap CodexProfileModel::liveNoteMap() const
{
    const std::optional<CharacterNote> note = liveNote();
    return note ? CharacterNoteSheetModel::noteMap(*note) : QVariantMap{};
}

QVariantMap CodexProfileModel::entryMap() const
{
    return m_familyKey.isEmpty() ? QVariantMap{} : PeoplePlacesModel::entryMap(m_entry);
}

QString CodexProfileModel::profileText() const
{
    // The entry's description fills in until a profile has been loaded or written.
    return m_profile.value_or(m_entry.description);
}

bool CodexProfileModel::stale() const
{
    // Without a profile nothing can be stale. m_throughIdx is set wherever m_profile is, so the
    // two describe the same text.
    return m_profile && codexProfileStale(m_throughIdx, m_codex.horizon);
}

bool CodexProfileModel::offerWrite() const
{
    return remoteEnabled() && !m_writing && (!m_profile || stale());
}

bool CodexProfileModel::remoteEnabled() const
{
    return storySoFarRemoteEnabled();
}

QStringList CodexProfileModel::oftenWith() const
{
    QStringList names;
    for (const CodexEntry &e : codexOftenWith(m_entry, m_codex.entries, m_codex.digests, m_codex.horizon))
        names.append(e.name);
    return names;
}

QString CodexProfileModel::firstPartnerKey() const
{
    // Uses the same arguments as oftenWith(), so this key belongs to the first name in that list;
    // with no partners it is empty.
    const QList<CodexEntry> partners = codexOftenWith(m_entry, m_codex.entries, m_codex.digests, m_codex.horizon);
    return partners.isEmpty() ? QString() : partners.first().key;
}
