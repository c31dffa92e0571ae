/*
 * Backs the cast screen: it turns a novel's stored cast and the pool of usable voices into rows,
 * and passes on edits and voice samples. setNovelKey() starts two watchers, one for the members
 * and one for the voice set for everyone; news from them, the pool, the language or the AI state
 * emits changed(), and the getters then work out their answers afresh. Picture work that can
 * outlast the screen holds m_alive, a shared flag the destructor clears. CastNavigation opens the
 * screen by its address.
 */
#include "cast_models.h"

#include "cast_models_shared.h"
#include "core/desktop/file_dialogs.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/tts/presentation/speech_service.h"
#include "features/ai/data/ai_keys.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/novel.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

namespace {

QString initialOf(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return {};
    // A first character outside the basic plane takes two QChars, and cutting after one would
    // leave half a character. " mira" gives "M".
    return t.left(t[0].isHighSurrogate() && t.size() > 1 ? 2 : 1).toUpper();
}

// Pitch and speed words for a voice that is not at 1.0.
QStringList factorParts(double pitch, const std::optional<double> &rate)
{
    QStringList out;
    if (!(pitch == 1.0))
        out << L10n::ttsCastPitch() + u' ' + formatVoiceMultiplier(pitch);
    // A missing rate counts as 1.0: pitch 1.2 without a rate gives the pitch part alone.
    const double r = rate.value_or(1.0);
    if (!(r == 1.0))
        out << L10n::ttsCastSpeed() + u' ' + formatVoiceMultiplier(r);
    return out;
}

} // namespace

// ---- Navigation ----

CastNavigation::CastNavigation(QObject *parent) : QObject(parent)
{
    connect(&CastingServices::instance(), &CastingServices::poolChanged, this, &CastNavigation::castHasNoVoicesChanged);
    // Loads the pool only when there is none and no load is under way, so a second instance
    // doesn't start the same work again.
    if (!CastingServices::instance().pool() && !CastingServices::instance().poolLoading()) {
        auto loading = CastingServices::instance().reloadPool();
        Q_UNUSED(loading);
    }
}

QString CastNavigation::castLocation(const QString &novelKey)
{
    // The key is encoded because a character such as & would end the query value early: "a&b"
    // becomes "a%26b".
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
    // The rows' lines are worded when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &CastScreenModel::changed);
    connect(&m_casting, &CastingServices::poolChanged, this, &CastScreenModel::changed);
    // The AI button of the empty cast follows the AI setting and whether AI can run.
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, &CastScreenModel::changed);
    connect(&AiServices::instance(), &AiServices::readyChanged, this, &CastScreenModel::changed);
    auto loading = m_casting.reloadPool();
    Q_UNUSED(loading);
}

// The flag is cleared first: coroutines still waiting hold their own share of it and can tell that
// their pointer to the model is no longer good. A sample being spoken is stopped as well.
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
    // Without a novel (a typed or restored address) there is no cast to wait for: the page shows it empty.
    if (m_novelKey.isEmpty())
        return false;
    // Loading lasts until there is a value or an error; a failed first read ends it and shows
    // through errorText().
    return !m_cast || (!m_cast->hasValue() && m_cast->error().isEmpty());
}

QString CastScreenModel::errorText() const
{
    // An error that follows a first value isn't reported here, as the rows still have a value to
    // show.
    return m_cast && !m_cast->hasValue() ? m_cast->error() : QString();
}

const QList<NovelCastMemberLocal> &CastScreenModel::members() const
{
    // The list is returned by reference, so the empty one must outlive the call.
    static const QList<NovelCastMemberLocal> none;
    return m_cast ? m_cast->value() : none;
}

std::optional<NovelCastMemberLocal> CastScreenModel::member(const QString &id) const
{
    for (const NovelCastMemberLocal &m : members())
        if (m.characterId == id)
            return m;
    // The entry for everyone comes from its own watcher; finding it here lets play() and
    // actionsFor() take kEveryone as an id like a member's.
    if (m_everyone && m_everyone->value() && id == NovelCastRepository::kEveryone)
        return m_everyone->value();
    return std::nullopt;
}

const CastableVoice *CastScreenModel::voiceOf(const NovelCastMemberLocal &m) const
{
    const std::optional<VoicePool> &pool = m_casting.pool();
    if (!pool)
        return nullptr;
    // A member has one voice field for an offline pool and another for the other kind, so the same
    // member can resolve differently when the pool changes. Null means no pool yet, no voice set
    // for this kind, or a voice the pool doesn't have.
    const std::optional<QString> id = pool->offline ? m.voiceId : m.deviceVoice;
    return id ? pool->find(*id) : nullptr;
}

QStringList CastScreenModel::voiceDetails(const NovelCastMemberLocal &m) const
{
    // A hidden member shows the narrator label alone, without voice or factors. The entry for
    // everyone skips this test.
    if (m.hidden && m.characterId != NovelCastRepository::kEveryone)
        return {L10n::ttsSpeakerNarrator()};
    const CastableVoice *v = voiceOf(m);
    // A voice that was found means the pool is loaded, so the pool can be read here without
    // another check.
    QStringList out{v ? voiceLabel(*m_casting.pool(), *v) : L10n::libraryColumnsAuto()};
    // Factors are listed just for a locked voice or the one for everyone: an unlocked member at
    // pitch 1.2 shows the voice label alone.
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
        // An empty label is left out, or the joined subtitle would start with a separator.
        if (const QString g = genderLabel(m.gender); !g.isEmpty())
            parts << g;
        parts << L10n::ttsCastLines(m.lineCount);
    }
    parts += voiceDetails(m);
    // A hidden member is sent as not locked even if its stored voice is, so a row never carries
    // both flags; actionsFor() passes both as stored.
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
    // The unnamed speaker is left to unnamedRow(); actionsFor() relies on that when it counts rows
    // for merging.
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
    // The tag wins over the voice's own gender, which is just the fallback: a voice that is "u" by
    // itself but tagged otherwise isn't counted, and one tagged "u" is.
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
    // Merging needs a second named member, so canMerge asks for two rows. One named member beside
    // the unnamed one gives false.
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
        // With members A, B and the unnamed one, asking for A gives B alone.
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
    // Playing the member already being spoken stops it; asking for one without a voice also ends
    // whatever sample is running.
    if (m_previewing == characterId || !v) {
        ++m_previewSeq;
        m_previewing.clear();
        emit changed();
        auto stopping = speech().stopPreview();
        Q_UNUSED(stopping);
        return;
    }
    // Each start takes a new number so that a late ending can't clear a newer preview: A starts as
    // 1, B as 2, and A's ending finds 2 and leaves m_previewing at B.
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
    // The edit has already begun when it gets here, as QCoro tasks start at the call; this adds
    // the refresh and the log prefix.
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
    // Captures nothing, as the coroutine can still be waiting when the closure is gone. The gender
    // is stored first: if that throws, the voice is left as it was. A locked voice is kept
    // whatever the gender.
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
    // Runs on its own rather than through after() because a failure has to reach the page as
    // pictureFailed. The repository is reached without self, so storing can go on after the screen
    // has closed; self is touched only while alive is true.
    auto run = [](CastScreenModel *self, std::shared_ptr<bool> alive, QString key, QString id, QString path) -> QCoro::Task<> {
        try {
            auto storing = CastingServices::instance().repository().setPortrait(key, id, path);
            co_await storing;
            // An empty task is passed for the sake of the refresh alone, which starts once the
            // picture is stored.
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
        // The dialog can stay open longer than the screen, hence the check on alive. An empty list
        // changes nothing.
        if (*alive && !files.isEmpty())
            self->setPicture(id, QUrl::fromLocalFile(files.first()));
    }(this, m_alive, characterId);
    Q_UNUSED(run);
}

void CastScreenModel::enableAi()
{
    // The change is made on a copy of the preferences handed in, so the other settings keep their
    // values.
    auto updating = ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.ttsMultiVoiceAi = true;
        return next;
    });
    Q_UNUSED(updating);
    emit changed();
}
