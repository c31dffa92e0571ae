#include "cast_models.h"

#include "core/desktop/file_dialogs.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/presentation/voice_library.h"
#include "features/tts/views/system_voice_rules.h"
#include "features/ai/data/ai_keys.h"
#include "features/tts/domain/voice_filters.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/novel.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

#include <functional>
#include <QTimer>
#include <QRegularExpression>

namespace {

TtsNotifier &speech()
{
    return SpeechService::instance().notifier();
}

// Speaks a sample line in a voice; `ended` runs afterwards while its asker is still there (a sample that fails ends
// it too). The askers number their previews, so a late end never clears a newer one.
QCoro::Task<> speakSample(QString text, TtsVoiceOverride voice, std::shared_ptr<bool> alive, std::function<void()> ended)
{
    try {
        auto speaking = speech().previewVoice(text, voice);
        co_await speaking;
    } catch (const std::exception &) {
    }
    if (*alive && ended)
        ended();
}

QString displayName(const NovelCastMemberLocal &m)
{
    if (m.characterId == NovelCastRepository::kUnknown)
        return L10n::ttsCastUnnamedTitle();
    if (m.characterId == NovelCastRepository::kEveryone)
        return L10n::ttsCastEveryoneTitle();
    return m.name;
}

QString genderLabel(const QString &g)
{
    if (g == u"m")
        return L10n::ttsCastGenderMale();
    if (g == u"f")
        return L10n::ttsCastGenderFemale();
    return {};
}

QString initialOf(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return {};
    return t.left(t[0].isHighSurrogate() && t.size() > 1 ? 2 : 1).toUpper();
}

// The line a preview speaks for a character: one of its quotes in the chapter being read when there is one.
QString sampleLine(const NovelCastMemberLocal &m)
{
    if (m.characterId == NovelCastRepository::kEveryone)
        return L10n::ttsCastEveryonePreview();
    const std::shared_ptr<const ChapterVoicePlan> plan = VoicePlanHub::instance().currentPlan();
    const TtsState &state = speech().state();
    if (plan && state.novelKey == m.novelKey)
        if (const std::optional<QString> line = sampleLineFor(*plan, state.paragraphs, m.characterId))
            return *line;
    return L10n::ttsCastPreviewFallback(displayName(m));
}

TtsVoiceOverride castVoiceOverride(const CastableVoice &v, double pitch, double rate)
{
    TtsVoiceOverride o;
    o.speakerIndex = v.override.speakerIndex;
    o.deviceVoice = v.override.deviceVoice;
    o.pitch = pitch;
    o.rate = rate;
    return o;
}

QString voiceLabel(const VoicePool &pool, const CastableVoice &v)
{
    if (pool.narratorId && v.id == *pool.narratorId)
        return L10n::ttsCastNarratorVoice();
    return castVoiceDisplayName(v.name.isEmpty() ? v.id : v.name);
}

// Pitch and speed words for a voice that is not at 1.0.
QStringList factorParts(double pitch, const std::optional<double> &rate)
{
    QStringList out;
    if (!(pitch == 1.0))
        out << L10n::ttsCastPitch() + u' ' + formatVoiceMultiplier(pitch);
    const double r = rate.value_or(1.0);
    if (!(r == 1.0))
        out << L10n::ttsCastSpeed() + u' ' + formatVoiceMultiplier(r);
    return out;
}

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
    QMap<QString, QString> regions;
    for (const CastableVoice &v : voices) {
        const QString region = castVoiceRegion(v.id);
        if (region.isEmpty() || regions.contains(region))
            continue;
        const QString locale = v.id.section(u'|', -1);
        const QString language = locale.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).trimmed().toLower();
        regions.insert(region, ttsFlagEmoji(language, region));
    }
    QVariantList out;
    if (regions.size() < 2)
        return out;
    for (auto it = regions.cbegin(); it != regions.cend(); ++it)
        out << QVariantMap{{QStringLiteral("code"), it.key()},
                           {QStringLiteral("label"), it.value().isEmpty() ? it.key() : it.value() + u' ' + it.key()},
                           {QStringLiteral("selected"), filter.region == it.key()}};
    return out;
}

void toggle(std::optional<QString> &field, const QString &code)
{
    if (field == code)
        field.reset();
    else
        field = code;
}

void startDetached(QCoro::Task<> task, QString label)
{
    auto run = [](QCoro::Task<> t, QString what) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), what + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(label));
    Q_UNUSED(run);
}

QCoro::Task<> thenRefresh(QCoro::Task<> edit)
{
    co_await std::move(edit);
    if (CastingServices::instance().refreshVoices) {
        auto refreshing = CastingServices::instance().refreshVoices();
        co_await refreshing;
    }
}

} // namespace

QString genderPreviewText(const QString &voiceId)
{
    const qsizetype bar = voiceId.lastIndexOf(u'|');
    const DeviceVoice voice{QString(), bar < 0 ? voiceId : voiceId.mid(bar + 1), std::nullopt, std::nullopt};
    return ttsPreviewText(voice.languageCode());
}

// ---- Navigation ----

CastNavigation::CastNavigation(QObject *parent) : QObject(parent)
{
    connect(&CastingServices::instance(), &CastingServices::poolChanged, this, &CastNavigation::castHasNoVoicesChanged);
    if (!CastingServices::instance().pool() && !CastingServices::instance().poolLoading()) {
        auto loading = CastingServices::instance().reloadPool();
        Q_UNUSED(loading);
    }
}

QString CastNavigation::castLocation(const QString &novelKey)
{
    return QStringLiteral("/tts-cast?key=") + QString::fromUtf8(QUrl::toPercentEncoding(novelKey));
}

void CastNavigation::openCast(const QString &novelKey)
{
    openCastScreen(novelKey);
}

bool CastNavigation::castHasNoVoices() const
{
    return CastingServices::instance().castHasNoVoices();
}

bool CastNavigation::castHasNoVoicesFor(const QString &) const
{
    return castHasNoVoices();
}

void openCastScreen(const QString &novelKey)
{
    if (novelKey.isEmpty())
        return;
    AppRouter::instance().push(CastNavigation::castLocation(novelKey));
}

// ---- Cast screen ----

CastScreenModel::CastScreenModel(QObject *parent) : QObject(parent), m_casting(CastingServices::instance())
{
    connect(&m_casting, &CastingServices::poolChanged, this, &CastScreenModel::changed);
    auto loading = m_casting.reloadPool();
    Q_UNUSED(loading);
}

CastScreenModel::~CastScreenModel()
{
    *m_alive = false;
    if (SpeechService *s = &SpeechService::instance()) {
        auto stopping = s->notifier().stopPreview();
        Q_UNUSED(stopping);
    }
}

void CastScreenModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    m_cast = m_casting.repository().watchCast(key, this);
    m_everyone = m_casting.repository().watchEveryoneVoice(key, this);
    connect(m_cast.get(), &QueryWatcherBase::updated, this, &CastScreenModel::changed);
    connect(m_cast.get(), &QueryWatcherBase::failed, this, &CastScreenModel::changed);
    connect(m_everyone.get(), &QueryWatcherBase::updated, this, &CastScreenModel::changed);
    emit novelKeyChanged();
    emit changed();
}

bool CastScreenModel::loading() const
{
    return !m_cast || (!m_cast->hasValue() && m_cast->error().isEmpty());
}

QString CastScreenModel::errorText() const
{
    return m_cast && !m_cast->hasValue() ? m_cast->error() : QString();
}

const QList<NovelCastMemberLocal> &CastScreenModel::members() const
{
    static const QList<NovelCastMemberLocal> none;
    return m_cast ? m_cast->value() : none;
}

std::optional<NovelCastMemberLocal> CastScreenModel::member(const QString &id) const
{
    for (const NovelCastMemberLocal &m : members())
        if (m.characterId == id)
            return m;
    if (m_everyone && m_everyone->value() && id == NovelCastRepository::kEveryone)
        return m_everyone->value();
    return std::nullopt;
}

const CastableVoice *CastScreenModel::voiceOf(const NovelCastMemberLocal &m) const
{
    const std::optional<VoicePool> &pool = m_casting.pool();
    if (!pool)
        return nullptr;
    const std::optional<QString> id = pool->offline ? m.voiceId : m.deviceVoice;
    return id ? pool->find(*id) : nullptr;
}

QStringList CastScreenModel::voiceDetails(const NovelCastMemberLocal &m) const
{
    if (m.hidden && m.characterId != NovelCastRepository::kEveryone)
        return {L10n::ttsSpeakerNarrator()};
    const CastableVoice *v = voiceOf(m);
    QStringList out{v ? voiceLabel(*m_casting.pool(), *v) : L10n::libraryColumnsAuto()};
    if (m.locked || m.characterId == NovelCastRepository::kEveryone)
        out += factorParts(m.pitch, m.rate);
    return out;
}

QVariantMap CastScreenModel::rowOf(const NovelCastMemberLocal &m) const
{
    const bool unnamed = m.characterId == NovelCastRepository::kUnknown;
    QStringList parts;
    if (unnamed) {
        parts << L10n::ttsCastUnnamedSubtitle();
    } else {
        if (const QString g = genderLabel(m.gender); !g.isEmpty())
            parts << g;
        parts << L10n::ttsCastLines(m.lineCount);
    }
    parts += voiceDetails(m);
    return QVariantMap{
        {QStringLiteral("characterId"), m.characterId},
        {QStringLiteral("name"), displayName(m)},
        {QStringLiteral("initial"), unnamed ? QString() : initialOf(m.name)},
        {QStringLiteral("unnamed"), unnamed},
        {QStringLiteral("subtitle"), parts.join(QStringLiteral(" \u00B7 "))},
        {QStringLiteral("locked"), m.locked && !m.hidden},
        {QStringLiteral("hidden"), m.hidden},
        {QStringLiteral("canPlay"), !m.hidden && voiceOf(m) != nullptr},
        {QStringLiteral("portraitUrl"), unnamed ? QUrl() : portraitFileUrl(m.portraitPath)},
        {QStringLiteral("previewing"), m_previewing == m.characterId},
    };
}

QVariantList CastScreenModel::rows() const
{
    QVariantList out;
    for (const NovelCastMemberLocal &m : members())
        if (m.characterId != NovelCastRepository::kUnknown)
            out << rowOf(m);
    return out;
}

QVariantMap CastScreenModel::unnamedRow() const
{
    for (const NovelCastMemberLocal &m : members())
        if (m.characterId == NovelCastRepository::kUnknown)
            return rowOf(m);
    return {};
}

bool CastScreenModel::showSingleVoice() const
{
    return m_casting.castHasNoVoices();
}

bool CastScreenModel::showGenders() const
{
    const std::optional<VoicePool> &pool = m_casting.pool();
    return pool && !pool->offline && pool->voices.size() >= 2;
}

QString CastScreenModel::gendersSubtitle() const
{
    const std::optional<VoicePool> &pool = m_casting.pool();
    if (!pool)
        return {};
    qint64 untagged = 0;
    const QHash<QString, QString> &tags = m_casting.genderTags().tags();
    for (const CastableVoice &v : pool->voices)
        if (tags.value(v.id, v.gender) == u"u")
            ++untagged;
    return untagged == 0 ? L10n::ttsVoiceGendersSubtitle() : L10n::ttsVoiceGendersUntagged(untagged);
}

bool CastScreenModel::showEveryone() const
{
    const std::optional<VoicePool> &pool = m_casting.pool();
    return pool && !pool->voices.isEmpty() && !members().isEmpty();
}

bool CastScreenModel::everyoneActive() const
{
    return m_everyone && m_everyone->value().has_value();
}

QString CastScreenModel::everyoneSubtitle() const
{
    if (!everyoneActive())
        return L10n::ttsCastEveryoneOff();
    return voiceDetails(*m_everyone->value()).join(QStringLiteral(" \u00B7 "));
}

bool CastScreenModel::showAiButton() const
{
    return AiServices::instance().ready() && !ReaderPrefsNotifier::instance().state().ttsMultiVoiceAi;
}

QVariantMap CastScreenModel::actionsFor(const QString &characterId) const
{
    const std::optional<NovelCastMemberLocal> m = member(characterId);
    if (!m)
        return {};
    const bool unnamed = characterId == NovelCastRepository::kUnknown;
    return QVariantMap{
        {QStringLiteral("characterId"), characterId},
        {QStringLiteral("title"), displayName(*m)},
        {QStringLiteral("name"), m->name},
        {QStringLiteral("initial"), unnamed ? QString() : initialOf(m->name)},
        {QStringLiteral("subtitle"), voiceDetails(*m).join(QStringLiteral(" \u00B7 "))},
        {QStringLiteral("locked"), m->locked},
        {QStringLiteral("hidden"), m->hidden},
        {QStringLiteral("gender"), m->gender},
        {QStringLiteral("unnamed"), unnamed},
        {QStringLiteral("canMerge"), !unnamed && rows().size() >= 2},
        {QStringLiteral("hasPortrait"), safePortraitName(m->portraitPath).has_value()},
        {QStringLiteral("portraitUrl"), unnamed ? QUrl() : portraitFileUrl(m->portraitPath)},
    };
}

QVariantList CastScreenModel::mergeTargets(const QString &characterId) const
{
    QVariantList out;
    for (const NovelCastMemberLocal &m : members()) {
        if (m.characterId == characterId || m.characterId == NovelCastRepository::kUnknown)
            continue;
        out << QVariantMap{{QStringLiteral("characterId"), m.characterId}, {QStringLiteral("name"), m.name},
                           {QStringLiteral("aliases"), castEntryOf(m).aliases.join(QStringLiteral(", "))}};
    }
    return out;
}

void CastScreenModel::play(const QString &characterId)
{
    const std::optional<NovelCastMemberLocal> m = member(characterId);
    const CastableVoice *v = m ? voiceOf(*m) : nullptr;
    if (m_previewing == characterId || !v) {
        ++m_previewSeq;
        m_previewing.clear();
        emit changed();
        auto stopping = speech().stopPreview();
        Q_UNUSED(stopping);
        return;
    }
    const int seq = ++m_previewSeq;
    m_previewing = characterId;
    emit changed();
    auto run = speakSample(sampleLine(*m), castVoiceOverride(*v, m->pitch, m->rate.value_or(1.0)), m_alive, [this, seq] {
        if (m_previewSeq == seq) {
            m_previewing.clear();
            emit changed();
        }
    });
    Q_UNUSED(run);
}

void CastScreenModel::after(QCoro::Task<> task)
{
    startDetached(thenRefresh(std::move(task)), QStringLiteral("edit failed: "));
}

void CastScreenModel::rename(const QString &characterId, const QString &name)
{
    after(m_casting.repository().rename(m_novelKey, characterId, name));
}

void CastScreenModel::setGender(const QString &characterId, const QString &gender)
{
    const std::optional<NovelCastMemberLocal> m = member(characterId);
    if (!m)
        return;
    auto edit = [](NovelCastRepository &repo, QString key, QString id, QString gender, bool locked) -> QCoro::Task<> {
        auto setting = repo.setGender(key, id, gender);
        co_await setting;
        // An automatic voice follows the new gender at the next casting.
        if (!locked) {
            auto unlocking = repo.unlockVoice(key, id);
            co_await unlocking;
        }
    };
    after(edit(m_casting.repository(), m_novelKey, characterId, gender, m->locked));
}

void CastScreenModel::resetVoice(const QString &characterId)
{
    after(m_casting.repository().unlockVoice(m_novelKey, characterId));
}

void CastScreenModel::setHidden(const QString &characterId, bool hidden)
{
    after(m_casting.repository().setHidden(m_novelKey, characterId, hidden));
}

void CastScreenModel::merge(const QString &fromId, const QString &intoId)
{
    after(m_casting.repository().merge(m_novelKey, fromId, intoId));
}

void CastScreenModel::clearEveryone()
{
    after(m_casting.repository().clearVoiceForEveryone(m_novelKey));
}

void CastScreenModel::removePicture(const QString &characterId)
{
    after(m_casting.repository().clearPortrait(m_novelKey, characterId));
}

void CastScreenModel::setPicture(const QString &characterId, const QUrl &file)
{
    auto run = [](CastScreenModel *self, std::shared_ptr<bool> alive, QString key, QString id, QString path) -> QCoro::Task<> {
        try {
            auto storing = CastingServices::instance().repository().setPortrait(key, id, path);
            co_await storing;
            auto refreshing = thenRefresh([]() -> QCoro::Task<> { co_return; }());
            co_await refreshing;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), QStringLiteral("picture failed: ") + QString::fromUtf8(e.what()));
            if (*alive)
                emit self->pictureFailed(L10n::novelCustomizeCoverPickFailed());
        }
    }(this, m_alive, m_novelKey, characterId, file.isLocalFile() ? file.toLocalFile() : file.toString());
    Q_UNUSED(run);
}

void CastScreenModel::pickPicture(const QString &characterId)
{
    auto run = [](CastScreenModel *self, std::shared_ptr<bool> alive, QString id) -> QCoro::Task<> {
        auto picking = FileDialogs::pickFiles(L10n::ttsCastPicture(),
                                              {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                               QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("heic")},
                                              false);
        const QStringList files = co_await picking;
        if (*alive && !files.isEmpty())
            self->setPicture(id, QUrl::fromLocalFile(files.first()));
    }(this, m_alive, characterId);
    Q_UNUSED(run);
}

void CastScreenModel::enableAi()
{
    auto updating = ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.ttsMultiVoiceAi = true;
        return next;
    });
    Q_UNUSED(updating);
    emit changed();
}

// ---- Character voice sheet ----

CharacterVoiceSheetModel::CharacterVoiceSheetModel(QObject *parent) : QObject(parent), m_casting(CastingServices::instance())
{
}

CharacterVoiceSheetModel::~CharacterVoiceSheetModel()
{
    *m_alive = false;
    auto stopping = speech().stopPreview();
    Q_UNUSED(stopping);
}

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

QString CharacterVoiceSheetModel::title() const
{
    if (isEveryone())
        return L10n::ttsCastEveryoneTitle();
    return m_member ? displayName(*m_member) : QString();
}

QCoro::Task<> CharacterVoiceSheetModel::start()
{
    const std::shared_ptr<bool> alive = m_alive;
    NovelCastRepository &repo = m_casting.repository();
    auto reading = repo.row(m_novelKey, m_characterId);
    std::optional<NovelCastMemberLocal> row = co_await reading;
    if (!*alive)
        co_return;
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
    std::optional<VoicePool> pool = m_casting.pool();
    if (!pool) {
        auto loading = m_casting.reloadPool();
        pool = co_await loading;
        if (!*alive)
            co_return;
    }
    m_pool = pool;
    m_voices.clear();
    QList<CastableVoice> narrator;
    for (const CastableVoice &v : m_pool->voices)
        (m_pool->narratorId && v.id == *m_pool->narratorId ? narrator : m_voices) << v;
    m_voices += narrator;
    m_pitch = std::clamp(m_member ? m_member->pitch : 1.0, 0.75, 1.33);
    m_rate = std::clamp(m_member ? m_member->rate.value_or(1.0) : 1.0, 0.7, 1.4);
    const std::optional<QString> current = m_member ? (m_pool->offline ? m_member->voiceId : m_member->deviceVoice) : std::nullopt;
    m_selected.reset();
    if (current && std::any_of(m_voices.cbegin(), m_voices.cend(), [&](const CastableVoice &v) { return v.id == *current; }))
        m_selected = current;
    else if (m_voices.size() == 1)
        m_selected = m_voices.first().id;
    m_started = true;
    emit memberChanged();
    emit changed();
}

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

QString CharacterVoiceSheetModel::genderOf(const CastableVoice &v) const
{
    return m_casting.genderTags().tags().value(v.id, v.gender);
}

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

bool CharacterVoiceSheetModel::canReset() const
{
    return m_selected && (m_pitch != 1.0 || m_rate != 1.0);
}

bool CharacterVoiceSheetModel::previewingSelected() const
{
    return m_selected && m_previewing == *m_selected;
}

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

void CharacterVoiceSheetModel::pick(const QString &voiceId)
{
    m_selected = voiceId;
    emit changed();
    auto run = [](CharacterVoiceSheetModel *self, std::shared_ptr<bool> alive, QString id) -> QCoro::Task<> {
        try {
            auto saving = self->save();
            co_await saving;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), QStringLiteral("voice save failed: ") + QString::fromUtf8(e.what()));
        }
        if (*alive) {
            auto playing = self->playPreview(id, false);
            co_await playing;
        }
    }(this, m_alive, voiceId);
    Q_UNUSED(run);
}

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

void CharacterVoiceSheetModel::tuned()
{
    if (!m_selected)
        return;
    pick(*m_selected);
}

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

void CharacterVoiceSheetModel::useForEveryone()
{
    if (!m_selected || !m_pool)
        return;
    auto run = [](CharacterVoiceSheetModel *self, std::shared_ptr<bool> alive, QString key, bool offline, QString id,
                  double pitch, double rate) -> QCoro::Task<> {
        try {
            auto saving = CastingServices::instance().repository().setVoiceForEveryone(key, offline, id, pitch, rate);
            co_await saving;
            auto refreshing = thenRefresh([]() -> QCoro::Task<> { co_return; }());
            co_await refreshing;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), QStringLiteral("voice save failed: ") + QString::fromUtf8(e.what()));
        }
        if (*alive)
            emit self->closeRequested();
    }(this, m_alive, m_novelKey, m_pool->offline, *m_selected, roundVoiceFactor(m_pitch), roundVoiceFactor(m_rate));
    Q_UNUSED(run);
}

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
    m_startRevision = m_casting.genderTags().revision();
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
    m_casting.genderTags().set(voiceId, gender);
    emit changed();
}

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

void VoiceGenderSheetModel::finish()
{
    ++m_previewSeq;
    auto stopping = speech().stopPreview();
    Q_UNUSED(stopping);
    if (m_casting.genderTags().revision() == m_startRevision || m_novelKey.isEmpty())
        return;
    m_startRevision = m_casting.genderTags().revision();
    auto run = [](QString key) -> QCoro::Task<> {
        CastingServices &casting = CastingServices::instance();
        auto loading = casting.reloadPool();
        const VoicePool pool = co_await loading;
        auto recasting = recastNovel(casting.repository(), key, pool);
        co_await recasting;
        if (casting.refreshVoices) {
            auto refreshing = casting.refreshVoices();
            co_await refreshing;
        }
    };
    startDetached(run(m_novelKey), QStringLiteral("recast failed: "));
}

// ---- Speaker chip ----

SpeakerChipModel::SpeakerChipModel(QObject *parent) : QObject(parent)
{
    connect(&VoicePlanHub::instance(), &VoicePlanHub::speakerChanged, this, &SpeakerChipModel::changed);
}

bool SpeakerChipModel::shown() const
{
    return VoicePlanHub::instance().speaker().has_value();
}

QString SpeakerChipModel::label() const
{
    const std::optional<TtsSpeaker> s = VoicePlanHub::instance().speaker();
    if (!s)
        return {};
    if (s->isNarrator())
        return L10n::ttsSpeakerNarrator();
    return s->name.isEmpty() ? L10n::ttsSpeakerUnknown() : s->name;
}

bool SpeakerChipModel::isQuote() const
{
    const std::optional<TtsSpeaker> s = VoicePlanHub::instance().speaker();
    return s && s->qid >= 0;
}

bool SpeakerChipModel::isNarrator() const
{
    const std::optional<TtsSpeaker> s = VoicePlanHub::instance().speaker();
    return s && s->isNarrator();
}

QString SpeakerChipModel::accessibleName() const
{
    return isQuote() ? label() + QStringLiteral(". ") + L10n::ttsWhoSaidThis() : label();
}

std::optional<SpeakerChipModel::Target> SpeakerChipModel::target() const
{
    const std::optional<TtsSpeaker> s = VoicePlanHub::instance().speaker();
    const std::shared_ptr<const ChapterVoicePlan> plan = VoicePlanHub::instance().currentPlan();
    const TtsState &state = speech().state();
    const bool own = state.novelKey.isEmpty();
    const QString novelKey = own ? m_novelKey : state.novelKey;
    if (!s || s->qid < 0 || !plan || novelKey.isEmpty() || plan->sourceHash.isEmpty())
        return std::nullopt;
    return Target{novelKey, own ? m_chapterIdx : state.chapterIdx, s->qid, plan->sourceHash, s->id};
}

void SpeakerChipModel::loadChoices()
{
    m_loaded = target();
    if (!m_loaded)
        return;
    auto run = [](SpeakerChipModel *self, std::shared_ptr<bool> alive, Target t) -> QCoro::Task<> {
        auto reading = CastingServices::instance().repository().cast(t.novelKey);
        const QList<NovelCastMemberLocal> rows = co_await reading;
        if (!*alive)
            co_return;
        QVariantList out;
        out << QVariantMap{{QStringLiteral("id"), NovelCastRepository::kNarrator}, {QStringLiteral("label"), L10n::ttsSpeakerNarrator()},
                           {QStringLiteral("icon"), QStringLiteral("menu_book")}, {QStringLiteral("checked"), t.speakerId == NovelCastRepository::kNarrator}};
        for (const NovelCastMemberLocal &m : rows)
            if (m.characterId != NovelCastRepository::kUnknown)
                out << QVariantMap{{QStringLiteral("id"), m.characterId}, {QStringLiteral("label"), m.name},
                                   {QStringLiteral("icon"), QStringLiteral("person")}, {QStringLiteral("checked"), t.speakerId == m.characterId}};
        self->m_choices = out;
        emit self->choicesReady();
    }(this, m_alive, *m_loaded);
    Q_UNUSED(run);
}

void SpeakerChipModel::choose(const QString &speakerId)
{
    if (!m_loaded || speakerId == m_loaded->speakerId)
        return;
    const Target t = *m_loaded;
    startDetached(thenRefresh(CastingServices::instance().repository().setOverride(t.chapterIdx, t.novelKey, t.qid, speakerId, t.sourceHash)),
                  QStringLiteral("correction failed: "));
    emit done();
}

void SpeakerChipModel::chooseNew(const QString &name)
{
    if (!m_loaded || name.trimmed().isEmpty())
        return;
    auto run = [](Target t, QString name) -> QCoro::Task<> {
        NovelCastRepository &repo = CastingServices::instance().repository();
        auto adding = repo.addCharacter(t.novelKey, name);
        const QString id = co_await adding;
        auto setting = thenRefresh(repo.setOverride(t.chapterIdx, t.novelKey, t.qid, id, t.sourceHash));
        co_await setting;
    };
    startDetached(run(*m_loaded, name.trimmed()), QStringLiteral("correction failed: "));
    emit done();
}

void SpeakerChipModel::openCast()
{
    const std::optional<Target> t = m_loaded ? m_loaded : target();
    openCastScreen(t ? t->novelKey : speech().state().novelKey);
}

// ---- Voice packs ----

VoicePacksModel::VoicePacksModel(QObject *parent) : QObject(parent)
{
    connect(&CastingServices::instance(), &CastingServices::poolChanged, this, [this] {
        if (!m_active)
            return;
        auto loading = load();
        Q_UNUSED(loading);
    });
}

void VoicePacksModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit changed();
    if (active) {
        auto loading = load();
        Q_UNUSED(loading);
    }
}

VoicePacksModel::~VoicePacksModel()
{
    *m_alive = false;
}

void VoicePacksModel::setCompact(bool compact)
{
    m_compact = compact;
    emit changed();
}

QCoro::Task<> VoicePacksModel::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        VoiceLibrary &library = VoiceLibrary::instance();
        auto reading = library.cachedCatalog();
        const QList<CatalogModel> catalogue = co_await reading;
        if (!*alive)
            co_return;
        QSet<QString> installed;
        for (const InstalledModel &m : library.installed())
            installed.insert(m.id);
        QString loaded;
        if (TtsService *engine = speech().service())
            if (const InstalledModel *model = engine->offlineModel())
                loaded = model->checksumSha256;
        const QString language = speech().state().language.isEmpty() ? QStringLiteral("en") : speech().state().language;
        m_packs = multiVoicePacksFor(catalogue, language, loaded, installed);
    } catch (const std::exception &e) {
        if (!*alive)
            co_return;
        m_packs.clear();
        logLine(QStringLiteral("CastScreen"), QStringLiteral("voice packs unavailable: ") + QString::fromUtf8(e.what()));
    }
    emit changed();
}

QVariantList VoicePacksModel::packs() const
{
    QVariantList out;
    const int limit = m_compact ? 2 : 3;
    for (int i = 0; i < m_packs.size() && i < limit; ++i) {
        const MultiVoicePack &p = m_packs[i];
        QString subtitle = L10n::ttsCastPackVoices(p.voiceCount());
        if (!p.onDisk())
            subtitle += QStringLiteral(" \u00B7 ") + QString::number(p.first().sizeMb) + QStringLiteral(" MB");
        out << QVariantMap{{QStringLiteral("entryId"), p.entry().id}, {QStringLiteral("title"), multiVoicePackTitle(p)},
                           {QStringLiteral("subtitle"), subtitle}, {QStringLiteral("onDisk"), p.onDisk()}};
    }
    return out;
}

void VoicePacksModel::use(const QString &entryId, const QString &title)
{
    const QString message = L10n::ttsCastPackSwitched(title);
    auto run = [](VoicePacksModel *self, std::shared_ptr<bool> alive, QString id, QString message) -> QCoro::Task<> {
        try {
            // Storing the active offline voice binds the speech engine to it again.
            auto activating = VoiceLibrary::instance().setActiveOfflineModel(id);
            co_await activating;
            CastingServices &casting = CastingServices::instance();
            auto pooling = casting.reloadPool();
            co_await pooling;
            if (casting.refreshVoices) {
                auto refreshing = casting.refreshVoices();
                co_await refreshing;
            }
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), QStringLiteral("voice pack failed: ") + QString::fromUtf8(e.what()));
        }
        if (*alive)
            emit self->used(message);
    }(this, m_alive, entryId, message);
    Q_UNUSED(run);
}

void VoicePacksModel::get(const QString &entryId)
{
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true}, {QStringLiteral("focusId"), entryId},
                                           {QStringLiteral("castOnly"), true}, {QStringLiteral("language"), speech().state().language}});
}

void VoicePacksModel::browse()
{
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true}, {QStringLiteral("focusId"), QVariant()},
                                           {QStringLiteral("castOnly"), true}, {QStringLiteral("language"), speech().state().language}});
}
