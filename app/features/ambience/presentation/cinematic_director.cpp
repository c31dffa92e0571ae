#include "features/ambience/presentation/cinematic_director.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/owner_guard.h"

namespace {

const QString kCinematicTag = QStringLiteral("Cinematic");

}  // namespace

CinematicDirector::CinematicDirector(CinematicDeps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

CinematicDirector::~CinematicDirector() { dispose(); }

void CinematicDirector::dispose() { m_player.reset(); }

bool CinematicDirector::enabled() const
{
    const ReaderPrefs p = m_deps.prefs();
    if (!p.ttsMultiVoice || !p.ttsCinematic || p.ttsMixWithOtherAudio)
        return false;
    if (p.theme == QLatin1String("eink"))
        return false;
    return m_deps.remoteFlag(QStringLiteral("tts_multi_voice_enabled"))
           && m_deps.remoteFlag(QStringLiteral("tts_cinematic_enabled"));
}

void CinematicDirector::onTts(const std::optional<TtsState> &previous, const TtsState &next)
{
    const QString key = next.novelKey + QLatin1Char(':') + QString::number(next.chapterIdx);
    if (key != m_chapterKey) {
        m_chapterKey = key;
        m_budget = CueBudget();
    }
    if (previous && previous->paragraphIdx == next.paragraphIdx && previous->status == next.status
        && previous->chapterIdx == next.chapterIdx)
        return;
    syncScene();
}

void CinematicDirector::syncScene()
{
    const TtsState speech = m_deps.speech();
    const std::shared_ptr<const ChapterVoicePlan> plan = m_deps.plan();
    if (!enabled() || !plan || speech.status == TtsStatus::idle) {
        setScene(std::nullopt);
        return;
    }
    setScene(sceneTrackAt(plan->scenes, speech.paragraphIdx));
}

void CinematicDirector::setScene(std::optional<QString> trackId)
{
    if (trackId == m_scene)
        return;
    m_scene = trackId;
    emit sceneChanged();
    if (!m_deps.setScene)
        return;
    [](std::function<QCoro::Task<>(std::optional<QString>)> hand, std::optional<QString> id) -> QCoro::Task<> {
        try {
            auto handing = hand(id);
            co_await handing;
        } catch (const std::exception &e) {
            logLine(kCinematicTag, QStringLiteral("scene: ") + QString::fromUtf8(e.what()));
        }
    }(m_deps.setScene, trackId);
}

QCoro::Task<> CinematicDirector::onCue(TtsCueMoment moment, int paragraphIdx)
{
    if (!enabled())
        co_return;
    if (moment == TtsCueMoment::chapterOpen) {
        syncScene();
        auto playing = play(QStringLiteral("sting"));
        co_await playing;
        co_return;
    }
    const TtsState speech = m_deps.speech();
    const std::shared_ptr<const ChapterVoicePlan> plan = m_deps.plan();
    const int before = paragraphIdx - 1;
    const bool sceneBreak = before >= 0 && before < speech.paragraphs.size() && isSceneBreak(speech.paragraphs[before]);
    const std::optional<QString> effect = m_budget.cueBefore(sceneBreak, plan ? plan->cues : QList<SoundCue>(), paragraphIdx);
    if (!effect)
        co_return;
    auto playing = play(*effect);
    co_await playing;
}

QCoro::Task<> CinematicDirector::play(QString name)
{
    const OwnerGuard self(this);
    auto resolving = m_deps.library->resolve(name);
    const std::optional<SfxResolution> found = co_await resolving;
    if (!self || !found)
        co_return;
    try {
        if (!m_player) {
            m_player = m_deps.makePlayer();
            if (!m_player)
                throw std::runtime_error("no effect player");
        }
        if (m_deps.mixWithOthers && m_deps.mixWithOthers())
            co_return;
        EffectPlayer *player = m_player.get();
        auto loading = player->load(found->path);
        co_await loading;
        if (!self || m_player.get() != player)
            co_return;
        player->setGain(kEffectGain);
        std::chrono::milliseconds wait = kLongestWait;
        if (found->duration)
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(*found->duration);
        else if (const std::optional<qint64> reported = player->durationMs())
            wait = std::chrono::milliseconds(*reported);
        player->play();
        emit effectStarted(name, found->path);
        auto waiting = m_deps.clock->delay(std::min(wait, kLongestWait), this);
        co_await waiting;
    } catch (const std::exception &e) {
        if (self)
            logLine(kCinematicTag, name + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}
