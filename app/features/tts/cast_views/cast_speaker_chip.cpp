// The reader's chip that names who speaks the current line and lets the user choose another.
#include "cast_models.h"

#include "cast_models_shared.h"
#include "features/tts/casting/casting_wiring.h"
#include "l10n/gen/keys/tts.h"

// ---- Speaker chip ----

SpeakerChipModel::SpeakerChipModel(QObject *parent) : QObject(parent)
{
    // The getters below ask the hub anew on every read and keep no copy, so this one forwarded
    // signal is enough to refresh every property after a change of speaker.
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
    // The narrator is tested before the name, so a narrator without a name is not labelled as
    // unknown.
    if (s->isNarrator())
        return L10n::ttsSpeakerNarrator();
    return s->name.isEmpty() ? L10n::ttsSpeakerUnknown() : s->name;
}

bool SpeakerChipModel::isQuote() const
{
    const std::optional<TtsSpeaker> s = VoicePlanHub::instance().speaker();
    // A qid of 0 already counts as a quote; a negative one is a line that cannot be corrected.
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
    // One flag picks both the novel and the chapter, so a key from the speech controller is never
    // paired with a chapter index handed in by the view.
    const bool own = state.novelKey.isEmpty();
    const QString novelKey = own ? m_novelKey : state.novelKey;
    // A correction is stored under all of these, so one missing piece means no target at all.
    if (!s || s->qid < 0 || !plan || novelKey.isEmpty() || plan->sourceHash.isEmpty())
        return std::nullopt;
    return Target{novelKey, own ? m_chapterIdx : state.chapterIdx, s->qid, plan->sourceHash, s->id};
}

void SpeakerChipModel::loadChoices()
{
    // The target is frozen here: choose() and chooseNew() correct the quote that was being spoken
    // at this moment, even if reading has moved on since.
    m_loaded = target();
    if (!m_loaded)
        return;
    // The lambda captures nothing and takes parameters, because a coroutine copies its parameters
    // into its frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    auto run = [](SpeakerChipModel *self, std::shared_ptr<bool> alive, Target t) -> QCoro::Task<> {
        auto reading = CastingServices::instance().repository().cast(t.novelKey);
        const QList<NovelCastMemberLocal> rows = co_await reading;
        if (!*alive)
            co_return;
        QVariantList out;
        out << QVariantMap{{QStringLiteral("id"), NovelCastRepository::kNarrator}, {QStringLiteral("label"), L10n::ttsSpeakerNarrator()},
                           {QStringLiteral("icon"), QStringLiteral("menu_book")}, {QStringLiteral("checked"), t.speakerId == NovelCastRepository::kNarrator}};
        // The narrator's entry is built by hand above, and the row for unnamed speakers is left
        // out, since it is no one to choose.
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
    // Picking the entry already checked writes nothing and does not emit done().
    if (!m_loaded || speakerId == m_loaded->speakerId)
        return;
    const Target t = *m_loaded;
    startDetached(thenRefresh(CastingServices::instance().repository().setOverride(t.chapterIdx, t.novelKey, t.qid, speakerId, t.sourceHash)),
                  QStringLiteral("correction failed: "));
    // Emitted without waiting for the write; a failure only reaches the log through
    // startDetached().
    emit done();
}

void SpeakerChipModel::chooseNew(const QString &name)
{
    if (!m_loaded || name.trimmed().isEmpty())
        return;
    // The override needs the id that addCharacter() returns, so the steps run in order; if adding
    // throws, no override is written.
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
    // The novel of the loaded quote wins over the one being read now.
    const std::optional<Target> t = m_loaded ? m_loaded : target();
    openCastScreen(t ? t->novelKey : speech().state().novelKey);
}
