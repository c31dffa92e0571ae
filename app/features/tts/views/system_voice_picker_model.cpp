/*
 * Lists the device's voices by language, with search, language chips, the choice of a voice and
 * spoken samples. load fetches and sorts the voices; changes to voices, query, filter, chosen
 * voice or sample lead to rebuild, which derives chips and rows again from the members. Samples
 * use a separate synthesiser, opened at the first preview and then kept. The preview methods share
 * the key of the current sample and a count of stops whose cancel signal is still awaited. load
 * and previewTask check after each wait that the model still exists.
 */
#include "features/tts/views/system_voice_picker_model.h"

#include "core/router/app_locale.h"
#include "features/tts/data/system_synthesiser_open.h"
#include "features/tts/domain/voice_filters.h"
#include "features/tts/views/tts_links.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

QVariant VoiceRowsModel::data(const QModelIndex &index, int role) const
{
    // The whole row map is served under one role; other roles get an invalid value.
    if (role != Qt::UserRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    return m_rows.at(index.row());
}

void VoiceRowsModel::setRows(const QVariantList &rows)
{
    // A full reset, so nothing has to work out which rows moved, at the price of the view building
    // its rows again.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

SystemVoicePickerModel::SystemVoicePickerModel(QObject *parent)
    : QObject(parent), m_rowModel(new VoiceRowsModel(this))
{
    // Only stored here; nothing is opened until previewTask first needs a voice. A null result is
    // allowed and ends the sample.
    m_makeSynth = []() -> QCoro::Task<std::unique_ptr<SystemSynthesiser>> {
        auto opening = openSystemSynthesiser();
        SystemSynthesiserOpening opened = co_await opening;
        co_return std::move(opened.synth);
    };
}

SystemVoicePickerModel::~SystemVoicePickerModel()
{
    // A sample that is playing stops with the screen; a chapter paused for it stays paused.
    if (m_synth) {
        // Disconnected before the stop, or the cancel it reports could reach endPreview and
        // rebuild the rows during destruction.
        disconnect(m_synth.get(), nullptr, this, nullptr);
        m_synth->stop();
    }
}

void SystemVoicePickerModel::setPlayback(TtsPlayback *playback)
{
    if (playback == m_playback)
        return;
    if (m_playback)
        disconnect(m_playback, nullptr, this, nullptr);
    m_playback = playback;
    if (playback) {
        m_voiceName = playback->voiceName();
        // The signal also fires for changes that have nothing to do with the voice, so the name is
        // compared before the costly rebuild.
        connect(playback, &TtsPlayback::changed, this, [this] {
            if (m_playback && m_playback->voiceName() != m_voiceName) {
                m_voiceName = m_playback->voiceName();
                rebuild();
            }
        });
    }
    rebuild();
    // Completes a load asked for before there was a playback. Once voices have arrived m_loading
    // is false, so a later change of playback does not fetch them again.
    if (m_loadAsked && m_loading && playback)
        load();
}

QString SystemVoicePickerModel::status() const
{
    if (m_loading)
        return QStringLiteral("loading");
    // Tests the full voice list, not the rows: a search without hits is still "ready".
    return m_voices.isEmpty() ? QStringLiteral("empty") : QStringLiteral("ready");
}

void SystemVoicePickerModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void SystemVoicePickerModel::setLanguageFilter(const QString &language)
{
    if (language == m_filter)
        return;
    m_filter = language;
    rebuild();
}

void SystemVoicePickerModel::setAppLanguages(QString chosen, QString effective)
{
    // Once set, these two replace the lookup of the application's languages in rebuild, even when
    // the chosen one is an empty string.
    m_appLanguage = std::move(chosen);
    m_effectiveLanguage = std::move(effective);
    rebuild();
}

void SystemVoicePickerModel::load()
{
    // Asked before the playback is known (the page sets both together): loads once it is.
    m_loadAsked = true;
    if (!m_playback)
        return;
    // With no notifier there is nobody to ask, so loading ends here instead of showing for good.
    if (!m_playback->notifier()) {
        m_loading = false;
        rebuild();
        return;
    }
    QPointer<SystemVoicePickerModel> self(this);
    [](QPointer<SystemVoicePickerModel> self, QPointer<TtsNotifier> notifier) -> QCoro::Task<> {
        if (!notifier)
            co_return;
        auto asking = notifier->getVoices();
        const QList<QVariantMap> maps = co_await asking;
        if (!self)
            co_return; // the screen went meanwhile
        QList<DeviceVoice> voices;
        for (const QVariantMap &m : maps)
            voices.append(DeviceVoice::fromMap(m));
        // Sorted once on arrival; the grouping in rebuild keeps this order within each language.
        SystemVoiceRules::sortVoices(voices);
        self->m_voices = voices;
        self->m_loading = false;
        self->rebuild();
    }(self, m_playback->notifier());
}

void SystemVoicePickerModel::choose(const QString &key)
{
    // A key is name, bar, locale. Splitting at the last bar lets a name contain one: "a|b|en-US"
    // gives "a|b" and "en-US".
    const int bar = key.lastIndexOf(QLatin1Char('|'));
    if (bar < 0 || !m_playback || !m_playback->notifier())
        return;
    m_playback->notifier()->setDeviceVoice(key.left(bar), key.mid(bar + 1));
}

void SystemVoicePickerModel::chooseDefault()
{
    if (m_playback && m_playback->notifier())
        m_playback->notifier()->setDeviceVoice(QString(), QString());
}

void SystemVoicePickerModel::preview(const QString &key)
{
    // A second tap on the sample that is current stops it.
    if (!key.isEmpty() && key == m_previewKey) {
        if (m_synth) {
            // Counted before the stop, because the cancel may be reported during the call and must
            // find the count already raised.
            ++m_stopsPending;
            m_synth->stop();
        }
        // The mark is cleared here, since the expected cancel is only counted off. If the
        // synthesiser is still opening, the empty key tells previewTask to stay silent.
        endPreview();
        return;
    }
    // The returned task is dropped; the coroutine carries on by itself after a suspension.
    previewTask(key);
}

// The key is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> SystemVoicePickerModel::previewTask(QString key)
{
    QPointer<SystemVoicePickerModel> self(this);
    const auto voice = std::find_if(m_voices.cbegin(), m_voices.cend(), [&](const DeviceVoice &v) { return v.key() == key; });
    if (voice == m_voices.cend())
        co_return;
    // Copied, since a load finishing during one of the waits below replaces m_voices and would
    // leave the iterator dangling.
    const DeviceVoice chosen = *voice;
    // A chapter being read pauses first; a preview when nothing plays leaves speech alone.
    if (m_playback && m_playback->notifier() && m_playback->state().playingOrPreparing()) {
        auto pausing = m_playback->notifier()->pause();
        co_await pausing;
        if (!self)
            co_return;
    }
    // Read before the key is overwritten; it tells speakSample whether its stop cuts a sample
    // short.
    const bool wasPlaying = !m_previewKey.isEmpty();
    m_previewKey = key;
    rebuild();
    if (!m_synth && m_makeSynth) {
        // A sample asked for while the synthesiser opens waits for it too; the newest one is spoken.
        if (m_opening)
            co_return;
        // Raised before the wait, so a second request returns above instead of opening another
        // synthesiser.
        m_opening = true;
        auto opening = m_makeSynth();
        std::unique_ptr<SystemSynthesiser> made = co_await opening;
        if (!self)
            co_return;
        // Lowered even when nothing was made, so a later preview can try again.
        m_opening = false;
        m_synth = std::move(made);
        if (m_synth) {
            // Connected once per synthesiser, as this branch runs only while none is held.
            connect(m_synth.get(), &SystemSynthesiser::completed, this, &SystemVoicePickerModel::endPreview);
            connect(m_synth.get(), &SystemSynthesiser::failed, this, &SystemVoicePickerModel::endPreview);
            connect(m_synth.get(), &SystemSynthesiser::cancelled, this, [this] {
                // Our own stop before the next sample reports a cancel; only another one ends the sample.
                if (m_stopsPending > 0)
                    --m_stopsPending;
                else
                    endPreview();
            });
        }
        if (!m_synth) {
            endPreview();
            co_return;
        }
        if (m_previewKey.isEmpty())
            co_return; // the sample was stopped meanwhile
        // For example, a tap on A starts the opening, a tap on B sets the key to B and returns,
        // and A's coroutine then arrives here and speaks B.
        if (m_previewKey != key) {
            // Another sample was asked for meanwhile: it is the one spoken.
            const auto newest = std::find_if(m_voices.cbegin(), m_voices.cend(), [&](const DeviceVoice &v) { return v.key() == m_previewKey; });
            if (newest == m_voices.cend())
                co_return;
            // The synthesiser is new and has spoken nothing, so its first stop has no cancel to
            // count.
            speakSample(*newest, false);
            co_return;
        }
    }
    // Reached without a synthesiser only when there is no function to make one.
    if (!m_synth) {
        endPreview();
        co_return;
    }
    speakSample(chosen, wasPlaying);
}

void SystemVoicePickerModel::speakSample(const DeviceVoice &voice, bool cutsOneShort)
{
    // Stopping a running sample brings a cancel that would otherwise clear the new sample's mark.
    // With nothing cut short the count must stay as it is, or it would swallow a later, real
    // cancel.
    if (cutsOneShort)
        ++m_stopsPending;
    m_synth->stop();
    m_synth->setLanguage(voice.locale);
    m_synth->setVoice(voice.name, voice.locale);
    // Follows the player's speed, or 1.0 when there is no playback.
    m_synth->setRate(SystemVoiceRules::previewRate(m_playback ? m_playback->speed() : 1.0));
    m_synth->speak(ttsPreviewText(voice.languageCode()));
}

void SystemVoicePickerModel::endPreview()
{
    // The end may be reported when the sample was already cleared; returning here saves a needless
    // rebuild.
    if (m_previewKey.isEmpty())
        return;
    m_previewKey.clear();
    rebuild();
}

void SystemVoicePickerModel::rebuild()
{
    const QString chosenKey = m_voiceName;
    const int bar = chosenKey.lastIndexOf(QLatin1Char('|'));
    // The locale is what follows the last bar, and empty for a name without one.
    const QString chosenLocale = bar < 0 ? QString() : chosenKey.mid(bar + 1);
    QString appLanguage = m_appLanguage.value_or(QString());
    QString effective = m_effectiveLanguage;
    if (!m_appLanguage) {
        appLanguage = CurrentLocalizations::instance().chosenLanguage();
        effective = effectiveAppLocale();
    }
    const QStringList languages = SystemVoiceRules::orderedLanguages(m_voices, chosenLocale, appLanguage, effective);
    // The voices of each language, in their order, found in one pass (a pass a language over thirteen thousand
    // voices held the UI thread for seconds).
    const auto byLanguage = [](const QList<DeviceVoice> &voices) {
        QHash<QString, QList<DeviceVoice>> groups;
        for (const DeviceVoice &v : voices)
            groups[v.languageCode()].append(v);
        return groups;
    };
    const QHash<QString, QList<DeviceVoice>> everyVoice = byLanguage(m_voices);

    // The chips always count every voice; the search narrows only the list. Which chip is chosen follows the
    // filter in the view, so a choice leaves the chips in place and their look can follow it.
    QVariantList chips;
    chips.append(QVariantMap{{QStringLiteral("language"), QString()},
                               {QStringLiteral("label"), L10n::libraryCategoryAll()},
                               {QStringLiteral("count"), -1}});
    for (const QString &language : languages) {
        const QList<DeviceVoice> voices = everyVoice.value(language);
        const int count = int(voices.size());
        // The language's first voice decides the flag's region, so the flag depends on the sort
        // order.
        const QString region = voices.isEmpty() ? QString() : voices.first().regionCode();
        // trimmed drops the leading space when there is no flag.
        const QString label = (ttsFlagEmoji(language, region) + u' ' + ttsLanguageDisplayName(language)).trimmed();
        chips.append(QVariantMap{{QStringLiteral("language"), language},
                                 {QStringLiteral("label"), label},
                                 {QStringLiteral("count"), count}});
    }
    // Compared before the move below overwrites the old chips. A typed search gives equal chips,
    // so their signal is not sent.
    const bool chipsChanged = chips != m_chips;
    m_chips = std::move(chips);

    m_rows.clear();
    const QList<DeviceVoice> passing = SystemVoiceRules::filtered(m_voices, m_query, m_filter);
    // When no voice passes, the rows stay wholly empty, without even the default voice's row.
    if (!passing.isEmpty()) {
        // The tag source is optional; without it the gender badge is worked out with an empty map.
        const QHash<QString, QString> tags = TtsLinks::instance().voiceGenderTags ? TtsLinks::instance().voiceGenderTags()
                                                                                 : QHash<QString, QString>();
        m_rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("default")},
                                  {QStringLiteral("selected"), chosenKey.isEmpty()}});
        const QHash<QString, QList<DeviceVoice>> passingVoice = byLanguage(passing);
        for (const QString &language : languages) {
            const QList<DeviceVoice> group = passingVoice.value(language);
            // languages covers all voices, so one whose voices were all filtered out must be
            // skipped or it would leave a bare header.
            if (group.isEmpty())
                continue;
            // This count covers only the voices that pass the search and filter, unlike the
            // chip's: a language with 40 voices and 3 hits shows 40 on its chip and 3 here.
            m_rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                                      {QStringLiteral("flag"), ttsFlagEmoji(language, group.first().regionCode())},
                                      {QStringLiteral("name"), ttsLanguageDisplayName(language)},
                                      {QStringLiteral("count"), int(group.size())}});
            for (const DeviceVoice &v : group) {
                QStringList badges;
                // No value means no badge; a value other than "female" is shown as male.
                if (const auto gender = SystemVoiceRules::genderBadge(v, tags))
                    badges << (*gender == QLatin1String("female") ? L10n::ttsVoicesGenderFemale() : L10n::ttsVoicesGenderMale());
                if (v.isEnhanced())
                    badges << L10n::ttsSystemVoicesBadgeEnhanced();
                if (v.isNetwork())
                    badges << L10n::ttsSystemVoicesBadgeOnline();
                m_rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("voice")},
                                          {QStringLiteral("key"), v.key()},
                                          {QStringLiteral("name"), v.displayName()},
                                          {QStringLiteral("locale"), v.locale},
                                          {QStringLiteral("badges"), badges},
                                          {QStringLiteral("selected"), v.key() == chosenKey},
                                          {QStringLiteral("previewing"), v.key() == m_previewKey}});
            }
        }
    }
    // The row model is filled before the signals go out, so their handlers find the new rows in
    // place.
    m_rowModel->setRows(m_rows);
    if (chipsChanged)
        emit this->chipsChanged();
    emit rowsChanged();
}
