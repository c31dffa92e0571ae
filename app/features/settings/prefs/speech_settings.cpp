/*
 * Backs the speech preferences with values read live from the speech source, the reader
 * preferences and the remote configuration. The getters keep no copy: a change in the speech
 * source, the reader preferences or the language is passed on as one shared signal, after which a
 * view reads the properties again. Choices travel the other way, through the source or the
 * preferences notifier, and come back through that signal. The speed control works by position, so
 * the step values and their labels have to stay in the same order.
 */
#include "features/settings/prefs/speech_settings.h"
#include "l10n/l10n_format.h"

#include "core/remote_config/remote_config_manager.h"
#include "core/state/owner_guard.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

#include <algorithm>
#include <cmath>

// The position in this list is what the page exchanges as the speed index, so adding or moving a
// step means changing speedLabels() in the same way.
const QList<double> &speechSpeedSteps()
{
    static const QList<double> steps{0.75, 1.0, 1.5, 2.0, 2.5, 3.0};
    return steps;
}

// The tolerance absorbs rounding in a stored speed: 1.495 is 0.005 away from 1.5 and gives index
// 2, while 1.25 gives none. The steps lie at least 0.25 apart, so two can never match at once.
std::optional<int> speechSpeedStepIndex(double speed)
{
    const QList<double> &steps = speechSpeedSteps();
    for (int i = 0; i < steps.size(); ++i) {
        if (std::abs(speed - steps.at(i)) < 0.01)
            return i;
    }
    return std::nullopt;
}

// A megabyte is 1048576 bytes here: 52428800 bytes give 50 and print as "50.0", 157286400 give 150
// and print as "150".
QString voiceSizeLabel(qint64 bytes)
{
    const double megabytes = double(bytes) / 1048576.0;
    return l10nDataSize(QString::number(megabytes, 'f', megabytes < 100 ? 1 : 0), L10nDataUnit::megabytes);
}

// Three rules with one switched off are reported as 2 active of 3. Rules that are all off still
// count as rules and give 0 of n, not the empty text.
QString ttsFiltersSummary(const QList<TtsFilterRule> &rules, const QString &whenEmpty)
{
    if (rules.isEmpty())
        return whenEmpty;
    const auto active = std::count_if(rules.begin(), rules.end(), [](const TtsFilterRule &r) { return r.enabled; });
    return L10n::settingsTtsRulesActive(int(active), int(rules.size()));
}

// The language is among the sources because several getters return translated text, which would
// otherwise stay in the old language until something else changed.
SpeechSettings::SpeechSettings(QObject *parent) : QObject(parent)
{
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, &SpeechSettings::changed);
    connect(&SpeechSettingsSource::instance(), &SpeechSettingsSource::changed, this, &SpeechSettings::changed);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &SpeechSettings::changed);
}

std::function<QString(const QString &)> SpeechSettings::describeVoice;

QString SpeechSettings::engine() const
{
    return SpeechSettingsSource::instance().preferredEngine();
}

bool SpeechSettings::engineKnown() const
{
    return SpeechSettingsSource::instance().engineChoiceKnown();
}

namespace {
// None when no model is chosen, and also when the chosen id is not among the installed models.
// Callers that need to tell an empty installation apart check the installed list themselves.
std::optional<SpeechSettingsSource::Model> activeModel()
{
    const SpeechSettingsSource &source = SpeechSettingsSource::instance();
    const QString id = source.activeModelId();
    for (const SpeechSettingsSource::Model &model : source.installedModels()) {
        if (!id.isEmpty() && model.id == id)
            return model;
    }
    return std::nullopt;
}
} // namespace

// Three cases: the active voice's name, no voice installed, or voices installed with none active.
// activeVoiceSubtitle() branches the same way, so the two lines stay a matching pair.
QString SpeechSettings::activeVoiceTitle() const
{
    if (const auto model = activeModel())
        return L10n::settingsTtsActiveVoice(model->name);
    return SpeechSettingsSource::instance().installedModels().isEmpty() ? L10n::settingsTtsNoVoicesInstalled()
                                                                        : L10n::settingsTtsNoActiveVoice();
}

QString SpeechSettings::activeVoiceSubtitle() const
{
    if (const auto model = activeModel())
        return voiceSizeLabel(model->sizeBytes);
    return SpeechSettingsSource::instance().installedModels().isEmpty() ? L10n::settingsTtsTapManageToDownload()
                                                                        : L10n::settingsTtsTapManageToPick();
}

QString SpeechSettings::systemVoiceLine() const
{
    const QString name = SpeechSettingsSource::instance().systemVoiceName();
    // A name without the separator, the empty one included, is not a voice key and reads as the
    // system default. The check also guarantees the two parts used below: "Anna|en-GB" becomes
    // "Anna · en-GB".
    if (!name.contains(QLatin1Char('|')))
        return L10n::settingsLanguageSystemDefault();
    if (describeVoice)
        return describeVoice(name);
    const QStringList parts = name.split(QLatin1Char('|'));
    return parts.at(0) + QStringLiteral(" · ") + parts.at(1);
}

// The quality switch needs the offline engine in use as well as an active model of the one engine
// named here; an active model alone is not enough while the device engine is chosen.
bool SpeechSettings::qualityShown() const
{
    const auto model = activeModel();
    return engine() == QLatin1String("offline") && model && model->engine == QLatin1String("supertonic");
}

bool SpeechSettings::highQuality() const
{
    return SpeechSettingsSource::instance().highQuality();
}

int SpeechSettings::speedIndex() const
{
    return speechSpeedStepIndex(ReaderPrefsNotifier::instance().state().ttsSpeed).value_or(-1);
}

// Labels for speechSpeedSteps(), position by position.
QStringList SpeechSettings::speedLabels()
{
    return {QStringLiteral("0.75×"), QStringLiteral("1×"), QStringLiteral("1.5×"),
            QStringLiteral("2×"),    QStringLiteral("2.5×"), QStringLiteral("3×")};
}

QString SpeechSettings::filtersSummary() const
{
    return ttsFiltersSummary(ReaderPrefsNotifier::instance().state().ttsFilterRules,
                             L10n::settingsTtsNoReplacementRules());
}

QString SpeechSettings::sheetFiltersSummary() const
{
    return ttsFiltersSummary(ReaderPrefsNotifier::instance().state().ttsFilterRules, L10n::ttsSettingsNoRulesYet());
}

bool SpeechSettings::multiVoiceOffered()
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("tts_multi_voice_enabled"));
}

bool SpeechSettings::cinematicOffered()
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("tts_cinematic_enabled"));
}

void SpeechSettings::chooseEngine(const QString &engine)
{
    if (engine != QLatin1String("device") && engine != QLatin1String("offline"))
        return;
    // The engine name is taken by value because the coroutine goes on after chooseEngine() has
    // returned, when the caller's reference may no longer be valid.
    [](SpeechSettings *self, QString engine) -> QCoro::Task<> {
        // Created before the first suspension, so that the check after the wait can tell whether
        // the page still exists.
        const OwnerGuard owner(self);
        // The voices the card showed when it was tapped decide, not the ones after the engine was rebuilt.
        const bool noVoices = SpeechSettingsSource::instance().installedModels().isEmpty();
        auto storing = SpeechSettingsSource::instance().storePreferredEngine(engine);
        const bool stored = co_await storing;
        if (stored && owner && engine == QLatin1String("offline") && noVoices)
            SpeechSettingsSource::instance().showFirstUseOfflinePrompt();
    }(this, engine);
}

void SpeechSettings::switchEngine(const QString &engine)
{
    if (engine == QLatin1String("device") || engine == QLatin1String("offline"))
        SpeechSettingsSource::instance().choosePreferredEngine(engine);
}

QVariantList SpeechSettings::offlineVoices() const
{
    const SpeechSettingsSource &source = SpeechSettingsSource::instance();
    const QString active = source.activeModelId();
    QVariantList out;
    for (const SpeechSettingsSource::Model &m : source.installedModels()) {
        const QString size = voiceSizeLabel(m.sizeBytes);
        // A voice without a language shows its size alone, with no leading separator. The test for
        // an empty active id keeps a voice from being marked while none is chosen.
        out.append(QVariantMap{{QStringLiteral("id"), m.id},
                               {QStringLiteral("title"), m.name},
                               {QStringLiteral("subtitle"), m.language.isEmpty() ? size : m.language + QStringLiteral(" · ") + size},
                               {QStringLiteral("selected"), !active.isEmpty() && m.id == active}});
    }
    return out;
}

void SpeechSettings::chooseOfflineVoice(const QString &id)
{
    SpeechSettingsSource &source = SpeechSettingsSource::instance();
    if (id.isEmpty() || id == source.activeModelId())
        return;
    source.chooseActiveModel(id);
}

void SpeechSettings::speakSample(const QString &text)
{
    SpeechSettingsSource::instance().speakSnippet(text);
}

void SpeechSettings::chooseHighQuality(bool on)
{
    SpeechSettingsSource::instance().chooseHighQuality(on);
}

void SpeechSettings::chooseSpeed(int index)
{
    const QList<double> &steps = speechSpeedSteps();
    // Also turns away the -1 that speedIndex() reports for a speed outside the steps.
    if (index < 0 || index >= steps.size())
        return;
    const double speed = steps.at(index);
    // The change is applied to the preferences handed to the lambda and replaces the speed alone.
    // Index 3, for example, stores 2.0.
    ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().updatePrefs([speed](const ReaderPrefs &p) {
        return p.copyWith({.ttsSpeed = speed});
    }),
                                     QStringLiteral("tts speed"));
    // Called without waiting for the store above to finish.
    SpeechSettingsSource::instance().setSpeed(speed);
}
