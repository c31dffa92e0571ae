/*
 * Reads and writes the users' provider keys in the secure store, holds the key of the chosen
 * provider in memory and picks the client that serves it. A change of settings or of a stored key
 * reaches AiServices, which has the notifier read again through the storage; the result comes back
 * as keyChanged and is passed on as readyChanged. Reads are asynchronous, so each one has its own
 * Load object, and only the read whose Load is still current may publish a key.
 */
#include "features/ai/data/ai_keys.h"

#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/state/app_scope.h"
#include "features/ai/data/keyed_ai_clients.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/seams/settings_neighbours.h"

#include "core/platform/signal_wait.h"

using namespace std::chrono_literals;

QString AiKeyStorage::entryFor(const QString &presetId)
{
    return AiKeyStore::entryFor(presetId); // the settings page's store writes the same entries
}

QCoro::Task<std::optional<QString>> AiKeyStorage::read(QString presetId)
{
    std::optional<QString> value;
    try {
        auto reading = m_store.read(entryFor(presetId));
        value = co_await reading;
    } catch (const std::exception &e) {
        // The message is the store's own and never holds the secret.
        logLine(QStringLiteral("AiKeyStorage"),
                QStringLiteral("reading the key of ") + presetId + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    // An empty entry counts as no key, which matches save in the notifier: a blank key is written
    // as an empty string.
    if (!value || value->isEmpty())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<> AiKeyStorage::save(QString presetId, QString key)
{
    auto writing = m_store.write(entryFor(presetId), key);
    co_await writing;
}

QCoro::Task<> AiKeyStorage::clear(QString presetId)
{
    auto removing = m_store.remove(entryFor(presetId));
    co_await removing;
}

// Marks one read. Its address tells whether the read is still the current one, and done tells
// waiters that it has finished.
struct AiKeyNotifier::Load {
    bool done = false;
};

AiKeyNotifier::AiKeyNotifier(AiKeyStorage &storage, std::function<QString()> currentPreset)
    : m_storage(storage), m_currentPreset(std::move(currentPreset))
{
    rebuild();
}

AiKeyNotifier::~AiKeyNotifier() = default;

void AiKeyNotifier::follow()
{
    if (m_currentPreset() != m_heldPreset)
        rebuild();
}

void AiKeyNotifier::rebuild()
{
    // The old key is dropped before the new read starts, so one provider's key is never offered
    // for another. The signal below is sent only if there was a key to lose.
    m_heldPreset = m_currentPreset();
    const bool had = m_key.has_value();
    m_key.reset();
    auto load = std::make_shared<Load>();
    m_load = load;
    if (had)
        emit keyChanged();
    QPointer<AiKeyNotifier> self(this);
    // The lambda captures nothing and takes all it needs as parameters: a coroutine keeps its
    // parameters across a suspension, while captures would die with this temporary lambda.
    [](QPointer<AiKeyNotifier> self, std::shared_ptr<Load> load, AiKeyStorage &storage,
       QString preset) -> QCoro::Task<> {
        auto reading = storage.read(preset);
        const std::optional<QString> key = co_await reading;
        load->done = true;
        // If the provider goes from A to B while A's key is being read, m_load already belongs to
        // B and A's late result is dropped.
        if (!self || self->m_load != load)
            co_return; // a newer read (the settings changed again) decides
        self->m_key = key;
        // Sent even when no key was found, because ensureLoaded waits for this signal.
        emit self->keyChanged();
    }(self, load, m_storage, m_heldPreset);
}

QCoro::Task<std::optional<QString>> AiKeyNotifier::ensureLoaded()
{
    // A loop, since keyChanged also fires when rebuild drops a key and a new read is still
    // running; each wake-up checks the load that is current then.
    while (m_load && !m_load->done) {
        auto changing = nextSignalOrGone(this, &AiKeyNotifier::keyChanged);
        if (!co_await changing)
            co_return std::nullopt; // gone with the program before the key was read
    }
    // A named copy: GCC 12 moves a member named in co_return, which would leave the held key empty.
    const std::optional<QString> key = m_key;
    co_return key;
}

QCoro::Task<> AiKeyNotifier::save(QString key)
{
    const QString trimmed = key.trimmed();
    // Taken once before the write, so the entry written and the held preset name the same
    // provider. If the write throws, nothing below runs and the held key stays.
    const QString preset = m_currentPreset();
    auto saving = m_storage.save(preset, trimmed);
    co_await saving;
    m_heldPreset = preset;
    m_key = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    if (m_load)
        m_load->done = true;
    // Without a current load, a read still under way no longer matches and cannot overwrite the
    // key just saved; waiters in ensureLoaded see that nothing is pending.
    m_load.reset();
    emit keyChanged();
}

QCoro::Task<> AiKeyNotifier::clear()
{
    const QString preset = m_currentPreset();
    auto clearing = m_storage.clear(preset);
    co_await clearing;
    m_heldPreset = preset;
    m_key.reset();
    // As in save, this discards the result of a read still under way, which could bring the
    // removed key back.
    m_load.reset();
    emit keyChanged();
}

AiServices::AiServices(SecureStore &store, std::function<QString()> currentProvider,
                       HostedAiService::DeviceIdSource deviceId)
    : m_currentProvider(std::move(currentProvider)), m_storage(std::make_unique<AiKeyStorage>(store)),
      m_gemini(std::make_unique<GeminiService>()), m_openAi(std::make_unique<OpenAiCompatibleService>()),
      m_busyBackoff{2s, 5s, 10s}
{
    // The notifier calls this lambda and starts its first read while being constructed, so
    // m_currentProvider and m_storage must be set before it.
    m_keys = std::make_unique<AiKeyNotifier>(*m_storage, [this] { return preset().id; });
    m_hosted = std::make_unique<HostedAiService>([]() -> HttpClient & { return DioClient::instance().dio(); },
                                                 std::move(deviceId));
    connect(m_keys.get(), &AiKeyNotifier::keyChanged, this, &AiServices::readyChanged);
}

void AiServices::settingsChanged()
{
    m_keys->follow();
    // Sent even when the key is not read again or not yet there: a switch from a keyed provider
    // without a key to the hosted one changes readiness at once.
    emit readyChanged();
}

void AiServices::keysChanged()
{
    m_keys->rebuild();
    emit readyChanged();
}

AiServices::~AiServices() = default;

HostedAiService::DeviceIdSource &AiServices::deviceIdSource()
{
    static HostedAiService::DeviceIdSource source;
    return source;
}

void AiServices::setDeviceIdSource(HostedAiService::DeviceIdSource source)
{
    // create copies the source into the services it makes, so a later call does not reach services
    // that already exist.
    deviceIdSource() = std::move(source);
}

AiServices &AiServices::instance()
{
    return AppScope::instance().get<AiServices>();
}

std::unique_ptr<AiServices> AiServices::create(AppScope &scope)
{
    // The provider lambda below keeps this raw pointer, so the preferences must outlive the
    // services.
    ReaderPrefsNotifier *prefs = nullptr;
    try {
        prefs = &scope.get<ReaderPrefsNotifier>();
    } catch (const std::exception &) {
        prefs = nullptr; // no database: the default settings stay
    }
    // Without a device id source (tests, or before the start-up installs one) hosted requests go without the
    // device header.
    auto made = std::make_unique<AiServices>(
        scope.secureStore(), [prefs] { return prefs ? prefs->state().aiProvider : ReaderPrefs().aiProvider; },
        deviceIdSource());
    if (prefs)
        connect(prefs, &ReaderPrefsNotifier::prefsChanged, made.get(), &AiServices::settingsChanged);
    // The AI settings page writes keys through its own store (the same entries): read the key again after.
    connect(&scope.get<AiKeyStore>(), &AiKeyStore::changed, made.get(), &AiServices::keysChanged);
    return made;
}

AiProviderPreset AiServices::preset() const
{
    // Looked up on each call and not cached, so it follows the settings without any signal.
    return aiProviderById(m_currentProvider());
}

AiService &AiServices::service()
{
    return serviceFor(preset().kind);
}

AiService &AiServices::serviceFor(AiProviderKind kind)
{
    switch (kind) {
    case AiProviderKind::hosted: return *m_hosted;
    case AiProviderKind::openAiCompatible: return *m_openAi;
    case AiProviderKind::gemini: break;
    }
    // Gemini leaves the switch by break, so this line serves it and any value outside the enum.
    return *m_gemini;
}

HostedAiService &AiServices::hosted()
{
    return *m_hosted;
}

bool AiServices::ready() const
{
    // Hosted needs no key. A keyed provider is not ready while its key is still being read, even
    // if one is stored.
    return preset().kind == AiProviderKind::hosted || m_keys->key().has_value();
}

QCoro::Task<bool> AiServices::ownKeyStored()
{
    // Asks the store itself, not the held key, and stops at the first hit; an entry that cannot be
    // read counts as not stored.
    for (const AiProviderPreset &p : keyedAiPresets()) {
        auto reading = m_storage->read(p.id);
        if (co_await reading)
            co_return true;
    }
    co_return false;
}
