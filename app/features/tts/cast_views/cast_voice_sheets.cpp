// The sheets that choose a character's voice and tag voices with a gender.
#include "cast_models.h"

#include "cast_models_shared.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/tts/views/system_voice_rules.h"
#include "features/tts/domain/voice_filters.h"
#include "l10n/gen/keys/tts.h"

#include <functional>
#include <QRegularExpression>

namespace {

// Chips come out in the fixed order m, f, u, and only for codes that some voice in the list
// carries. Both sheets pass their whole list, not the filtered one, so choosing one chip does not
// make the others vanish. Genders are read through genderOf, which puts a user's tag before the
// voice's own value.
QVariantList genderChipsOf(const QList<CastableVoice> &voices, const std::function<QString(const CastableVoice &)> &genderOf,
                           const VoiceFilter &filter)
{
    QSet<QString> present;
    for (const CastableVoice &v : voices)
        present.insert(genderOf(v));
    QVariantList out;
    const QList<std::pair<QString, QString>> chips = {{QStringLiteral("m"), L10n::ttsCastGenderMale()},
                                                      {QStringLiteral("f"), L10n::ttsCastGenderFemale()},
                                                      {QStringLiteral("u"), L10n::ttsCastGenderUnknown()}};
    for (const auto &[code, label] : chips)
        if (present.contains(code))
            out << QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("label"), label},
                               {QStringLiteral("selected"), filter.gender == code}};
    return out;
}

QVariantList regionChipsOf(const QList<CastableVoice> &voices, const VoiceFilter &filter)
{
    // The map keeps regions sorted by code, so the chips hold their order however the engine lists
    // its voices. The first voice met for a region settles its label.
    QMap<QString, QString> regions;
    for (const CastableVoice &v : voices) {
        const QString region = castVoiceRegion(v.id);
        if (region.isEmpty() || regions.contains(region))
            continue;
        // The locale is what follows the last bar of the id, and the language is its part before
        // the first hyphen or underscore: an id ending in "|en-US" gives "en-US" and then "en". An
        // id without a bar is taken whole.
        const QString locale = v.id.section(u'|', -1);
        const QString language = locale.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).trimmed().toLower();
        regions.insert(region, ttsFlagEmoji(language, region));
    }
    QVariantList out;
    // With one region or none there is nothing to narrow down, so no chips are shown.
    if (regions.size() < 2)
        return out;
    // When no flag was found for a region, the label is the bare code, without a leading space.
    for (auto it = regions.cbegin(); it != regions.cend(); ++it)
        out << QVariantMap{{QStringLiteral("code"), it.key()},
                           {QStringLiteral("label"), it.value().isEmpty() ? it.key() : it.value() + u' ' + it.key()},
                           {QStringLiteral("selected"), filter.region == it.key()}};
    return out;
}

// Choosing the code already in force clears the filter, and another code replaces it, so a sheet
// filters by at most one gender and one region. An empty field equals no code and is simply
// filled.
void toggle(std::optional<QString> &field, const QString &code)
{
    if (field == code)
        field.reset();
    else
        field = code;
}

} // namespace

// The sample is in the voice's own language. The part after the last bar goes into a temporary
// DeviceVoice just to use its languageCode(); an id without a bar is passed whole.
QString genderPreviewText(const QString &voiceId)
{
    const qsizetype bar = voiceId.lastIndexOf(u'|');
    const DeviceVoice voice{QString(), bar < 0 ? voiceId : voiceId.mid(bar + 1), std::nullopt, std::nullopt};
    return ttsPreviewText(voice.languageCode());
}

// ---- Character voice sheet ----

CharacterVoiceSheetModel::CharacterVoiceSheetModel(QObject *parent) : QObject(parent), m_casting(CastingServices::instance())
{
}

// Suspended coroutines hold their own reference to the flag, which therefore outlives the sheet
// and tells them it is gone. The sample is stopped as well, so that it does not play on after the
// sheet.
CharacterVoiceSheetModel::~CharacterVoiceSheetModel()
{
    *m_alive = false;
    auto stopping = speech().stopPreview();
    Q_UNUSED(stopping);
}

// The novel key and the character id may be set in either order: the setter that runs second finds
// the other value filled and starts the load. Setting either one again later loads again.
void CharacterVoiceSheetModel::setNovelKey(const QString &key)
{
    m_novelKey = key;
    emit memberChanged();
    if (!m_characterId.isEmpty()) {
        auto starting = start();
        Q_UNUSED(starting);
    }
}

void CharacterVoiceSheetModel::setCharacterId(const QString &id)
{
    m_characterId = id;
    emit memberChanged();
    if (!m_novelKey.isEmpty()) {
        auto starting = start();
        Q_UNUSED(starting);
    }
}

bool CharacterVoiceSheetModel::isEveryone() const
{
    return m_characterId == NovelCastRepository::kEveryone;
}

// A character's name comes from the row that start() reads, so the title is empty until then. The
// title for everyone needs no row.
QString CharacterVoiceSheetModel::title() const
{
    if (isEveryone())
        return L10n::ttsCastEveryoneTitle();
    return m_member ? displayName(*m_member) : QString();
}

// Loads in order the edited row, the whole cast, a watcher on that cast and the voice pool, then
// works out the list, the tuning and the selection from them. m_started is set only once all of
// these are in place.
QCoro::Task<> CharacterVoiceSheetModel::start()
{
    const std::shared_ptr<bool> alive = m_alive;
    NovelCastRepository &repo = m_casting.repository();
    auto reading = repo.row(m_novelKey, m_characterId);
    std::optional<NovelCastMemberLocal> row = co_await reading;
    if (!*alive)
        co_return;
    // When no row for everyone is stored, one is built in memory and not written here. Without it
    // playPreview(), which needs m_member, would stay silent.
    if (!row && isEveryone()) {
        NovelCastMemberLocal shared;
        shared.novelKey = m_novelKey;
        shared.characterId = NovelCastRepository::kEveryone;
        shared.aliasesJson = QStringLiteral("[]");
        shared.gender = QStringLiteral("u");
        shared.pitch = 1.0;
        shared.hidden = true;
        shared.lastSeenChapter = -1;
        shared.updatedAt = QDateTime::currentDateTime();
        row = shared;
    }
    m_member = row;
    auto castRead = repo.cast(m_novelKey);
    m_cast = co_await castRead;
    if (!*alive)
        co_return;
    // Other characters change voices while the sheet is open (an automatic casting, a shared voice set).
    m_castWatch = repo.watchCast(m_novelKey, this);
    // A new cast feeds the "also used by" names in voices(). The selection, pitch and rate being
    // edited are not read again, so a change elsewhere does not undo what the user is doing.
    connect(m_castWatch.get(), &QueryWatcherBase::updated, this, [this] {
        m_cast = m_castWatch->value();
        emit changed();
    });
    // A pool already known is used at once. Otherwise it is loaded, and the service's own pool()
    // decides afterwards, because reloadPool() hands back an ordinary empty pool when the engine
    // throws.
    std::optional<VoicePool> pool = m_casting.pool();
    if (!pool) {
        auto loading = m_casting.reloadPool();
        pool = co_await loading;
        if (!*alive)
            co_return;
        // No voices known (no speech engine bound yet, or the engine's list failed): there is nothing to choose
        // from, and an empty list would claim the engine has a single voice. The sheet closes again.
        if (!m_casting.pool()) {
            emit closeRequested();
            co_return;
        }
    }
    m_pool = pool;
    m_voices.clear();
    // The narrator's voice is moved to the end of the list and the others keep the pool's order. A
    // pool without a narrator id leaves the order as it is.
    QList<CastableVoice> narrator;
    for (const CastableVoice &v : m_pool->voices)
        (m_pool->narratorId && v.id == *m_pool->narratorId ? narrator : m_voices) << v;
    m_voices += narrator;
    // Stored values are brought into the same ranges that dragging allows: a stored pitch of 1.5
    // opens as 1.33. A missing row or an unset rate counts as 1.0.
    m_pitch = std::clamp(m_member ? m_member->pitch : 1.0, 0.75, 1.33);
    m_rate = std::clamp(m_member ? m_member->rate.value_or(1.0) : 1.0, 0.7, 1.4);
    // A row holds two voice ids, one for the offline engine and one for the device, so the kind of
    // pool decides which of them is the current voice.
    const std::optional<QString> current = m_member ? (m_pool->offline ? m_member->voiceId : m_member->deviceVoice) : std::nullopt;
    m_selected.reset();
    // A stored voice that the pool no longer offers is not selected. If just one voice is offered
    // it is selected anyway, since there is no other choice to make.
    if (current && std::any_of(m_voices.cbegin(), m_voices.cend(), [&](const CastableVoice &v) { return v.id == *current; }))
        m_selected = current;
    else if (m_voices.size() == 1)
        m_selected = m_voices.first().id;
    m_started = true;
    emit memberChanged();
    emit changed();
}

// True for an empty list too, as none_of holds when there is nothing to test. Without a pool or a
// narrator id, any voice in the list counts as one besides the narrator's.
bool CharacterVoiceSheetModel::narratorOnly() const
{
    return std::none_of(m_voices.cbegin(), m_voices.cend(), [this](const CastableVoice &v) {
        return !m_pool || !m_pool->narratorId || v.id != *m_pool->narratorId;
    });
}

QString CharacterVoiceSheetModel::labelOf(const CastableVoice &v) const
{
    return m_pool ? voiceLabel(*m_pool, v) : castVoiceDisplayName(v.id);
}

// The user's tag comes first and the gender that came with the voice is the fallback.
QString CharacterVoiceSheetModel::genderOf(const CastableVoice &v) const
{
    return m_casting.genderTags().tags().value(v.id, v.gender);
}

// The selected voice is passed in the kept set, so that a filter does not hide the current choice.
// The label callback gives the search the same text that the row shows.
QList<CastableVoice> CharacterVoiceSheetModel::shown() const
{
    QSet<QString> kept;
    if (m_selected)
        kept.insert(*m_selected);
    return filterVoices(m_voices, m_filter, [this](const CastableVoice &v) { return genderOf(v); }, kept,
                        [this](const CastableVoice &v) { return labelOf(v); });
}

QVariantList CharacterVoiceSheetModel::voices() const
{
    // Maps a voice id to the names of the other characters using it. The edited character and
    // hidden ones are left out, and the map stays empty when the sheet edits everyone.
    QHash<QString, QStringList> usedBy;
    if (!isEveryone() && m_pool) {
        for (const NovelCastMemberLocal &m : m_cast) {
            if (m.characterId == m_characterId || m.hidden)
                continue;
            if (const std::optional<QString> id = m_pool->offline ? m.voiceId : m.deviceVoice)
                usedBy[*id] << displayName(m);
        }
    }
    QVariantList out;
    for (const CastableVoice &v : shown()) {
        QStringList parts;
        if (const QString g = genderLabel(genderOf(v)); !g.isEmpty())
            parts << g;
        if (const QStringList names = usedBy.value(v.id); !names.isEmpty())
            parts << L10n::ttsCastAlsoUsedBy(names.join(QStringLiteral(", ")));
        out << QVariantMap{{QStringLiteral("id"), v.id}, {QStringLiteral("label"), labelOf(v)},
                           {QStringLiteral("subtitle"), parts.join(QStringLiteral(" \u00B7 "))},
                           {QStringLiteral("selected"), m_selected == v.id}, {QStringLiteral("previewing"), m_previewing == v.id}};
    }
    return out;
}

QVariantList CharacterVoiceSheetModel::genderChips() const
{
    return genderChipsOf(m_voices, [this](const CastableVoice &v) { return genderOf(v); }, m_filter);
}

QVariantList CharacterVoiceSheetModel::regionChips() const
{
    return regionChipsOf(m_voices, m_filter);
}

void CharacterVoiceSheetModel::setQuery(const QString &query)
{
    m_filter.query = query;
    emit changed();
}

void CharacterVoiceSheetModel::toggleGender(const QString &code)
{
    toggle(m_filter.gender, code);
    emit changed();
}

void CharacterVoiceSheetModel::toggleRegion(const QString &code)
{
    toggle(m_filter.region, code);
    emit changed();
}

// Searches the whole list rather than the filtered one. The result is empty while nothing is
// selected.
QString CharacterVoiceSheetModel::selectedLabel() const
{
    for (const CastableVoice &v : m_voices)
        if (m_selected == v.id)
            return labelOf(v);
    return {};
}

QString CharacterVoiceSheetModel::pitchText() const
{
    return formatVoiceMultiplier(m_pitch);
}

QString CharacterVoiceSheetModel::rateText() const
{
    return formatVoiceMultiplier(m_rate);
}

// The exact comparison works because resetTuning() assigns 1.0 itself, a value a double holds
// exactly.
bool CharacterVoiceSheetModel::canReset() const
{
    return m_selected && (m_pitch != 1.0 || m_rate != 1.0);
}

bool CharacterVoiceSheetModel::previewingSelected() const
{
    return m_selected && m_previewing == *m_selected;
}

// Writes the choice for the kind of engine the pool came from, then has the plan made again so
// that speech follows the new voice. Nothing is written while no voice is selected. A failed write
// throws through to pick(), which logs it and still plays the sample.
QCoro::Task<> CharacterVoiceSheetModel::save()
{
    if (!m_selected || !m_pool)
        co_return;
    NovelCastRepository &repo = m_casting.repository();
    const double pitch = roundVoiceFactor(m_pitch);
    const double rate = roundVoiceFactor(m_rate);
    if (isEveryone()) {
        auto saving = repo.setVoiceForEveryone(m_novelKey, m_pool->offline, *m_selected, pitch, rate);
        co_await saving;
    } else {
        auto saving = repo.setVoice(m_novelKey, m_characterId, m_pool->offline, *m_selected, pitch, rate);
        co_await saving;
    }
    if (m_casting.refreshVoices) {
        auto refreshing = m_casting.refreshVoices();
        co_await refreshing;
    }
}

// The selection shows at once; the save and then the sample follow in a coroutine.
void CharacterVoiceSheetModel::pick(const QString &voiceId)
{
    m_selected = voiceId;
    emit changed();
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would be lost with the temporary lambda object at the first
    // suspension.
    auto run = [](CharacterVoiceSheetModel *self, std::shared_ptr<bool> alive, QString id) -> QCoro::Task<> {
        try {
            auto saving = self->save();
            co_await saving;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), QStringLiteral("voice save failed: ") + QString::fromUtf8(e.what()));
        }
        if (*alive) {
            // With toggleOff false, picking the voice that is already sounding starts its sample
            // over with the new tuning instead of turning it off.
            auto playing = self->playPreview(id, false);
            co_await playing;
        }
    }(this, m_alive, voiceId);
    Q_UNUSED(run);
}

// Moves the value on screen only; tuned() does the saving. The clamp comes after the snap, so a
// rounding step cannot carry the pitch outside 0.75 to 1.33.
void CharacterVoiceSheetModel::dragPitch(double value)
{
    if (!m_selected)
        return;
    m_pitch = std::clamp(snapVoiceFactor(value), 0.75, 1.33);
    emit changed();
}

void CharacterVoiceSheetModel::dragRate(double value)
{
    if (!m_selected)
        return;
    m_rate = std::clamp(snapVoiceFactor(value), 0.7, 1.4);
    emit changed();
}

// Goes through pick() with the voice unchanged, so the new pitch and rate are saved and heard
// together.
void CharacterVoiceSheetModel::tuned()
{
    if (!m_selected)
        return;
    pick(*m_selected);
}

// The values go back to 1.0 even with no voice selected, but then tuned() returns without saving.
void CharacterVoiceSheetModel::resetTuning()
{
    m_pitch = 1.0;
    m_rate = 1.0;
    emit changed();
    tuned();
}

void CharacterVoiceSheetModel::preview(const QString &voiceId)
{
    auto playing = playPreview(voiceId, true);
    Q_UNUSED(playing);
}

// Each start or stop raises m_previewSeq, so the end of an older sample cannot clear the mark of a
// newer one. If sample 4 is playing and another voice is tapped, the number becomes 5; when sample
// 4 reports its end, 5 is not 4 and the mark stays.
QCoro::Task<> CharacterVoiceSheetModel::playPreview(QString voiceId, bool toggleOff)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (toggleOff && m_previewing == voiceId) {
        ++m_previewSeq;
        m_previewing.clear();
        emit changed();
        auto stopping = speech().stopPreview();
        co_await stopping;
        co_return;
    }
    // The pointer into m_voices is used up before the coroutine waits, since start() may refill
    // that list in the meantime.
    const CastableVoice *voice = nullptr;
    for (const CastableVoice &v : m_voices)
        if (v.id == voiceId)
            voice = &v;
    if (!voice || !m_member)
        co_return;
    const int seq = ++m_previewSeq;
    m_previewing = voiceId;
    emit changed();
    auto speaking = speakSample(sampleLine(*m_member), castVoiceOverride(*voice, m_pitch, m_rate), alive, [this, seq] {
        if (m_previewSeq == seq) {
            m_previewing.clear();
            emit changed();
        }
    });
    co_await speaking;
}

// The key, the voice and the tuning are copied into parameters and the repository is reached
// through the global instance, so the write can finish after the sheet has closed. self is touched
// only behind the alive check.
void CharacterVoiceSheetModel::useForEveryone()
{
    if (!m_selected || !m_pool)
        return;
    auto run = [](CharacterVoiceSheetModel *self, std::shared_ptr<bool> alive, QString key, bool offline, QString id,
                  double pitch, double rate) -> QCoro::Task<> {
        try {
            auto saving = CastingServices::instance().repository().setVoiceForEveryone(key, offline, id, pitch, rate);
            co_await saving;
            // The write has already been awaited, so thenRefresh() is given a task that does
            // nothing and only the refresh is left to do.
            auto refreshing = thenRefresh([]() -> QCoro::Task<> { co_return; }());
            co_await refreshing;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), QStringLiteral("voice save failed: ") + QString::fromUtf8(e.what()));
        }
        // This stands after the try block, so the sheet closes whether or not the save succeeded.
        if (*alive)
            emit self->closeRequested();
    }(this, m_alive, m_novelKey, m_pool->offline, *m_selected, roundVoiceFactor(m_pitch), roundVoiceFactor(m_rate));
    Q_UNUSED(run);
}

// The number is raised before stopping, so the end callback of the stopped sample no longer
// matches.
void CharacterVoiceSheetModel::stopPreview()
{
    ++m_previewSeq;
    m_previewing.clear();
    auto stopping = speech().stopPreview();
    Q_UNUSED(stopping);
}

// ---- Voice genders ----

VoiceGenderSheetModel::VoiceGenderSheetModel(QObject *parent) : QObject(parent), m_casting(CastingServices::instance())
{
    // Remembered so that finish() can tell whether any tag was set while the sheet was open.
    m_startRevision = m_casting.genderTags().revision();
    // The pool is copied, so the list stays steady here even if the service reloads its own.
    // Without a pool the sheet lists nothing.
    if (m_casting.pool())
        m_pool = *m_casting.pool();
}

VoiceGenderSheetModel::~VoiceGenderSheetModel()
{
    *m_alive = false;
}

QString VoiceGenderSheetModel::genderOf(const CastableVoice &v) const
{
    return m_casting.genderTags().tags().value(v.id, v.gender);
}

// The filter gets the same text as the label, so a search matches what is displayed. The id stands
// in for a voice without a name.
QVariantList VoiceGenderSheetModel::voices() const
{
    QVariantList out;
    for (const CastableVoice &v : filterVoices(m_pool.voices, m_filter, [this](const CastableVoice &v) { return genderOf(v); },
                                               m_kept, [](const CastableVoice &v) { return castVoiceDisplayName(v.name.isEmpty() ? v.id : v.name); }))
        out << QVariantMap{{QStringLiteral("id"), v.id}, {QStringLiteral("label"), castVoiceDisplayName(v.name.isEmpty() ? v.id : v.name)},
                           {QStringLiteral("gender"), genderOf(v)}, {QStringLiteral("previewing"), m_previewing == v.id}};
    return out;
}

QVariantList VoiceGenderSheetModel::genderChips() const
{
    return genderChipsOf(m_pool.voices, [this](const CastableVoice &v) { return genderOf(v); }, m_filter);
}

QVariantList VoiceGenderSheetModel::regionChips() const
{
    return regionChipsOf(m_pool.voices, m_filter);
}

// Voices kept in view after a re-tag are let go, so the new query applies to the whole list. The
// two toggles below do the same.
void VoiceGenderSheetModel::setQuery(const QString &query)
{
    m_filter.query = query;
    m_kept.clear();
    emit changed();
}

void VoiceGenderSheetModel::toggleGender(const QString &code)
{
    toggle(m_filter.gender, code);
    m_kept.clear();
    emit changed();
}

void VoiceGenderSheetModel::toggleRegion(const QString &code)
{
    toggle(m_filter.region, code);
    m_kept.clear();
    emit changed();
}

void VoiceGenderSheetModel::tag(const QString &voiceId, const QString &gender)
{
    // A voice just re-tagged stays in view until the filter changes.
    if (!m_filter.isEmpty())
        m_kept.insert(voiceId);
    // m_kept is filled before this call because set() emits the tags' own signal: a view refreshed
    // by it already finds the voice kept. With the filter on "f", a voice tagged "m" thus stays
    // where it was.
    m_casting.genderTags().set(voiceId, gender);
    emit changed();
}

// Follows the same numbering as the character sheet. The sample plays at pitch and rate 1.0, free
// of any character's tuning.
void VoiceGenderSheetModel::preview(const QString &voiceId)
{
    if (m_previewing == voiceId) {
        ++m_previewSeq;
        m_previewing.clear();
        emit changed();
        auto stopping = speech().stopPreview();
        Q_UNUSED(stopping);
        return;
    }
    const CastableVoice *voice = m_pool.find(voiceId);
    if (!voice)
        return;
    const int seq = ++m_previewSeq;
    m_previewing = voiceId;
    emit changed();
    auto run = speakSample(genderPreviewText(voice->id), castVoiceOverride(*voice, 1.0, 1.0),
                           m_alive, [this, seq] {
                               if (m_previewSeq == seq) {
                                   m_previewing.clear();
                                   emit changed();
                               }
                           });
    Q_UNUSED(run);
}

// The sample is stopped in every case. Recasting needs all three: the sheet closed over its view,
// a tag set since it opened, and a novel to recast.
void VoiceGenderSheetModel::finish(bool closedOverItsView)
{
    ++m_previewSeq;
    auto stopping = speech().stopPreview();
    Q_UNUSED(stopping);
    if (!closedOverItsView || m_casting.genderTags().revision() == m_startRevision || m_novelKey.isEmpty())
        return;
    // Moved forward so that a second call without new tags does not recast again.
    m_startRevision = m_casting.genderTags().revision();
    auto run = [](QString key) -> QCoro::Task<> {
        CastingServices &casting = CastingServices::instance();
        // The pool for system voices is built with the gender tags, so it is read again before
        // recasting; the pool held so far may predate the new tags.
        auto loading = casting.reloadPool();
        const VoicePool pool = co_await loading;
        auto recasting = recastNovel(casting.repository(), key, pool);
        co_await recasting;
        // Comes after the recast, so that the new plan is made from the new cast.
        if (casting.refreshVoices) {
            auto refreshing = casting.refreshVoices();
            co_await refreshing;
        }
    };
    startDetached(run(m_novelKey), QStringLiteral("recast failed: "));
}
