/*
 * Gives the settings pages something to ask about areas they do not own. Each source is looked up
 * in AppScope on every instance() call, and create() builds the base version, whose answers are
 * mostly empty or switched off. The AI key store goes further: it reads and writes the secure
 * store and announces each completed save or clear.
 */
#include "features/settings/seams/settings_neighbours.h"

#include "core/config/secure_store.h"
#include "core/state/app_scope.h"

SettingsNeighbours &SettingsNeighbours::instance()
{
    return AppScope::instance().get<SettingsNeighbours>();
}

std::unique_ptr<SettingsNeighbours> SettingsNeighbours::create(AppScope &)
{
    // The constructor is protected, so std::make_unique could not call it.
    return std::unique_ptr<SettingsNeighbours>(new SettingsNeighbours());
}

QString SettingsNeighbours::profileHandle() const
{
    // Trimming comes before the empty test: " ana " gives "@ana", and a nickname of spaces gives
    // no handle instead of a bare "@".
    const QString nickname = profileNickname().trimmed();
    return nickname.isEmpty() ? QString() : QStringLiteral("@") + nickname;
}

QCoro::Task<> SettingsNeighbours::showCoinReward(int, QString, QString)
{
    co_return;
}

SpeechSettingsSource &SpeechSettingsSource::instance()
{
    return AppScope::instance().get<SpeechSettingsSource>();
}

std::unique_ptr<SpeechSettingsSource> SpeechSettingsSource::create(AppScope &)
{
    return std::unique_ptr<SpeechSettingsSource>(new SpeechSettingsSource());
}

QCoro::Task<bool> SpeechSettingsSource::storePreferredEngine(QString engine)
{
    // Goes through the virtual call, so a source that overrides just choosePreferredEngine() has
    // its choice applied here too.
    choosePreferredEngine(engine);
    co_return true;
}

AmbienceSettingsSource &AmbienceSettingsSource::instance()
{
    return AppScope::instance().get<AmbienceSettingsSource>();
}

std::unique_ptr<AmbienceSettingsSource> AmbienceSettingsSource::create(AppScope &)
{
    return std::unique_ptr<AmbienceSettingsSource>(new AmbienceSettingsSource());
}

void AmbienceSettingsSource::fadeOutAll()
{
    const QString beds[] = {QStringLiteral("ambient"), QStringLiteral("music")};
    // With one bed on, both are still switched off; with none on, no setter runs.
    if (!bedEnabled(beds[0]) && !bedEnabled(beds[1]))
        return;
    for (const QString &bed : beds)
        setBedEnabled(bed, false);
}

DeviceTranslationSource &DeviceTranslationSource::instance()
{
    return AppScope::instance().get<DeviceTranslationSource>();
}

std::unique_ptr<DeviceTranslationSource> DeviceTranslationSource::create(AppScope &)
{
    return std::unique_ptr<DeviceTranslationSource>(new DeviceTranslationSource());
}

AiKeyStore &AiKeyStore::instance()
{
    return AppScope::instance().get<AiKeyStore>();
}

std::unique_ptr<AiKeyStore> AiKeyStore::create(AppScope &)
{
    return std::unique_ptr<AiKeyStore>(new AiKeyStore());
}

QString AiKeyStore::entryFor(const QString &providerId)
{
    if (providerId == QLatin1String("gemini"))
        return QStringLiteral("gemini_api_key");
    return QStringLiteral("ai_api_key_") + providerId;
}

QCoro::Task<std::optional<QString>> AiKeyStore::load(QString providerId)
{
    auto reading = AppScope::instance().secureStore().read(entryFor(providerId));
    const std::optional<QString> stored = co_await reading;
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    co_return stored;
}

QCoro::Task<> AiKeyStore::save(QString providerId, QString key)
{
    auto writing = AppScope::instance().secureStore().write(entryFor(providerId), key.trimmed());
    // The store finishes before changed() goes out, so a listener that loads again reads the new
    // key. A write that throws sends no signal.
    co_await writing;
    emit changed();
}

QCoro::Task<> AiKeyStore::clear(QString providerId)
{
    auto removing = AppScope::instance().secureStore().remove(entryFor(providerId));
    co_await removing;
    emit changed();
}
