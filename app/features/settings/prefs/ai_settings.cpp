/*
 * Reads and changes the AI provider settings behind the settings page. Provider, model and address
 * are looked up in the reader preferences on every read, while the key's presence, the status line
 * and the flags of a running test or consent question live in the object. Changes run as
 * coroutines that the page does not wait for; it learns of results through signals. A coroutine
 * checks an OwnerGuard after a wait before it touches the object again, since the page may have
 * closed. Save and test share saveNow, so a test tries what has just been stored.
 */
#include "features/settings/prefs/ai_settings.h"

#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/presentation/hosted_ai_entry.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

#include <QClipboard>
#include "shared/navigation/navigation_requests.h"
#include <QGuiApplication>
#include <QUrl>

// With preset models a and b, a current " c " gives c, a, b, and a current "b" gives a, b in the
// preset's order. The comparison is case-sensitive, so "B" would be put in front as a name of its
// own.
QStringList aiModelOptions(const AiProviderPreset &preset, const QString &currentModel)
{
    const QString current = currentModel.trimmed();
    if (current.isEmpty() || preset.models.contains(current))
        return preset.models;
    return QStringList{current} + preset.models;
}

// QUrl lower-cases the scheme, so "HTTPS" passes too. A host and port typed without a scheme are
// refused, because the host name is then parsed as the scheme.
bool isAcceptableAiBaseUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
           && !url.host().isEmpty();
}

namespace {
const ReaderPrefs &prefs()
{
    return ReaderPrefsNotifier::instance().state();
}

// Starts the update without waiting for it, so the caller does not learn whether it succeeded. The
// changes are applied to the preferences handed to the callback, not to a snapshot taken here, so
// fields outside the changes keep their value of that moment.
void writePrefs(ReaderPrefs::Changes changes, const char *what)
{
    ReaderPrefsNotifier::startLogged(
        ReaderPrefsNotifier::instance().updatePrefs([changes](const ReaderPrefs &p) { return p.copyWith(changes); }),
        QString::fromLatin1(what));
}
} // namespace

AiSettings::AiSettings(QObject *parent) : QObject(parent)
{
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, &AiSettings::prefsChanged);
    // The labels follow the provider and the language; a language change must not refill the fields (prefsChanged
    // does, and would drop a key being typed), so it has its own signal.
    connect(this, &AiSettings::prefsChanged, this, &AiSettings::labelsChanged);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AiSettings::labelsChanged);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AiSettings::statusChanged);
    reloadKey();
}

// Gives the id of the preset found, not the stored text, so the page and the key store work with
// the same provider even if the two differ.
QString AiSettings::providerId() const
{
    return aiProviderById(prefs().aiProvider).id;
}

QVariantList AiSettings::providers()
{
    QVariantList out;
    for (const AiProviderPreset &preset : keyedAiPresets())
        out << QVariantMap{{QStringLiteral("id"), preset.id}, {QStringLiteral("label"), preset.label}};
    return out;
}

bool AiSettings::customBaseUrl() const
{
    return aiProviderById(prefs().aiProvider).customBaseUrl;
}

bool AiSettings::hasModelList() const
{
    return !aiProviderById(prefs().aiProvider).models.isEmpty();
}

// Empty when the preset has no key page; openKeyPage does nothing in the same case.
QString AiSettings::keyPageLabel() const
{
    const AiProviderPreset preset = aiProviderById(prefs().aiProvider);
    return preset.keyPageUrl.isEmpty() ? QString() : L10n::aiGetKeyFor(preset.label);
}

QString AiSettings::keyLabel() const
{
    return L10n::aiApiKeyLabelFor(aiProviderById(prefs().aiProvider).label);
}

bool AiSettings::keyKeptUntilQuit()
{
    return AppScope::instance().secureStore().keepsOnlyUntilQuit();
}

QString AiSettings::model() const
{
    return prefs().aiModel;
}

QString AiSettings::baseUrl() const
{
    return prefs().aiBaseUrl;
}

QStringList AiSettings::modelOptions() const
{
    return aiModelOptions(aiProviderById(prefs().aiProvider), prefs().aiModel);
}

bool AiSettings::canTest() const
{
    return AiKeyStore::instance().canTest();
}

// Empty words clear the line, as status() then returns an empty string. The signal is emitted even
// if nothing differs, and test relies on this to announce its testing flag as well.
void AiSettings::setStatus(StatusWords words, bool failed)
{
    m_status = std::move(words);
    m_failed = failed;
    emit statusChanged();
}

// Reads the current provider's key and reports it through keyLoaded. A failed read ends like a
// missing key: keyStored becomes false and the field receives an empty text.
void AiSettings::reloadKey()
{
    // The object is passed as a parameter because parameters are copied into the coroutine's
    // frame; a capture would be gone with the temporary lambda at the first suspension.
    [](AiSettings *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        std::optional<QString> key;
        try {
            auto loading = AiKeyStore::instance().load(self->providerId());
            key = co_await loading;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AiPrefs"), QStringLiteral("key not readable: ") + QString::fromUtf8(e.what()));
        }
        if (!owner)
            co_return;
        self->m_keyStored = key.has_value();
        emit self->keyChanged();
        emit self->keyLoaded(key.value_or(QString()));
    }(this);
}

void AiSettings::selectProvider(const QString &id)
{
    // The lookup may answer with a preset of another id, so the ids are compared and a mismatch is
    // refused. The last check uses the stored id itself, and choosing the provider already stored
    // changes nothing, which keeps its chosen model.
    const AiProviderPreset preset = aiProviderById(id);
    // The hosted provider is switched to through its consent, not from this page.
    if (preset.id != id || preset.kind == AiProviderKind::hosted || prefs().aiProvider == id)
        return;
    ReaderPrefs::Changes changes;
    changes.aiProvider = preset.id;
    changes.aiModel = preset.defaultModel;
    // An address belongs to the custom server only; any other preset gets an empty one, so an old
    // server address does not stay behind.
    changes.aiBaseUrl = preset.customBaseUrl ? prefs().aiBaseUrl : QString();
    // The key of the new provider is read once the provider is stored.
    [](AiSettings *self, ReaderPrefs::Changes changes) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        try {
            auto updating = ReaderPrefsNotifier::instance().updatePrefs([changes](const ReaderPrefs &p) { return p.copyWith(changes); });
            co_await updating;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AiPrefs"), QStringLiteral("provider not stored: ") + QString::fromUtf8(e.what()));
        }
        // Also reached when storing failed: the status is cleared and the key is read for
        // whichever provider the preferences then name.
        if (!owner)
            co_return;
        self->setStatus({}, false);
        self->reloadKey();
    }(this, changes);
}

bool AiSettings::hosted() const
{
    return aiProviderById(prefs().aiProvider).kind == AiProviderKind::hosted;
}

// Asks for consent and switches to the hosted provider. Only one question can be open, and a call
// while it is open, or when the provider is already hosted, does nothing.
void AiSettings::useHosted()
{
    if (m_asking || hosted())
        return;
    m_asking = true;
    [](AiSettings *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        // The page asks through its dialog; a page closed meanwhile counts as declined.
        HostedAiEntry::AskConsent ask = [self]() -> QCoro::Task<bool> {
            const OwnerGuard asker(self);
            // Cleared before each question so that an agreement from an earlier one cannot count
            // for this one.
            self->m_agreed = false;
            emit self->consentRequested();
            auto answering = signalWithin(self, &AiSettings::consentAnswered, std::chrono::hours(1));
            const bool answered = co_await answering;
            // The order matters: the guard is tested before m_agreed is read, because the object
            // may have gone during the wait. No answer within the hour counts as a refusal.
            co_return answered && asker && self->m_agreed;
        };
        bool switched = false;
        try {
            auto switching = HostedAiEntry::switchToOndrelAi(ask);
            switched = co_await switching;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AiPrefs"), QStringLiteral("hosted provider not stored: ") + QString::fromUtf8(e.what()));
        }
        if (!owner)
            co_return;
        // Reset after success, refusal and failure alike; otherwise the hosted provider could not
        // be asked for again on this page.
        self->m_asking = false;
        if (switched)
            self->setStatus({}, false);
    }(this);
}

// The flag is set before the signal because the waiting coroutine reads the flag, not the signal's
// argument.
void AiSettings::answerConsent(bool agreed)
{
    m_agreed = agreed;
    emit consentAnswered(agreed);
}

// The key is reloaded even if the switch failed, so the field shows the key of the provider
// actually in use.
void AiSettings::useOwnKey()
{
    [](AiSettings *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        try {
            auto switching = HostedAiEntry::switchFromOndrelAi();
            co_await switching;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AiPrefs"), QStringLiteral("provider not stored: ") + QString::fromUtf8(e.what()));
        }
        if (owner)
            self->reloadKey();
    }(this);
}

// Stores the model at once, without Save, and leaves the key and the address as they are.
void AiSettings::chooseModel(const QString &model)
{
    writePrefs(ReaderPrefs::Changes{.aiModel = model.trimmed()}, "ai model");
}

// Returns true only when key and preferences are stored and the object still exists. The key is
// written first; if that throws, the model and address stay as they were and the exception goes to
// the caller, save or test. The texts are taken by value because they must outlive the waits.
QCoro::Task<bool> AiSettings::saveNow(QString key, QString model, QString baseUrl)
{
    const OwnerGuard owner(this);
    const bool custom = customBaseUrl();
    // An empty address is saved like any other setting (the server is then simply not set up, as a test says);
    // one that is typed must be http(s), so the key is never handed to a file or another scheme.
    if (custom && !baseUrl.trimmed().isEmpty() && !isAcceptableAiBaseUrl(baseUrl)) {
        setStatus([] { return L10n::discoverUrlInvalid(); }, true);
        co_return false;
    }
    // Read before the first wait, so the key is stored under the provider it was typed for even if
    // another is selected meanwhile.
    const QString provider = providerId();
    ReaderPrefs::Changes changes;
    changes.aiModel = model.trimmed();
    changes.aiBaseUrl = custom ? baseUrl.trimmed() : QString();
    auto saving = AiKeyStore::instance().save(provider, key);
    co_await saving;
    auto updating = ReaderPrefsNotifier::instance().updatePrefs([changes](const ReaderPrefs &p) { return p.copyWith(changes); });
    co_await updating;
    if (!owner)
        co_return false;
    // A key of blanks counts as none, the same rule by which test decides that there is nothing to
    // try.
    m_keyStored = !key.trimmed().isEmpty();
    emit keyChanged();
    // Without a keyring "saved" would be untrue past this run: the page says where the key is kept.
    if (m_keyStored && keyKeptUntilQuit())
        setStatus([] { return L10n::settingsSecretsKeptUntilQuit(); }, false);
    else
        setStatus([] { return L10n::aiApiKeySaved(); }, false);
    co_return true;
}

void AiSettings::save(const QString &key, const QString &model, const QString &baseUrl)
{
    [](AiSettings *self, QString key, QString model, QString baseUrl) -> QCoro::Task<> {
        try {
            auto saving = self->saveNow(key, model, baseUrl);
            co_await saving;
        } catch (const std::exception &e) {
            // The message of the store or the database; the key itself never appears in it.
            logLine(QStringLiteral("AiPrefs"), QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
        }
    }(this, key, model, baseUrl);
}

// Saves the fields, then tries them with the provider. A second call during a test is ignored.
void AiSettings::test(const QString &key, const QString &model, const QString &baseUrl)
{
    if (m_testing || !canTest())
        return;
    m_testing = true;
    // Clears the old result and, as m_testing is already set, tells the page that a test is
    // running. It also resets m_failed, which is read at the end to recognise a refused address.
    setStatus({}, false);
    [](AiSettings *self, QString key, QString model, QString baseUrl) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        // An empty function means success; otherwise it makes the message to show.
        AiKeyStore::TestFailure error;
        try {
            auto saving = self->saveNow(key, model, baseUrl);
            const bool saved = co_await saving;
            // Nothing to try without a key; the message names the provider of this page. Logged like every
            // other failed test.
            if (saved && owner && key.trimmed().isEmpty()) {
                logLine(QStringLiteral("AiPrefs"),
                        QStringLiteral("provider test failed: ") + AiException(AiErrorKind::noKey).toString());
                error = [label = aiProviderById(self->providerId()).label] { return L10n::aiErrorNoKeyFor(label); };
            } else if (saved && owner) {
                auto testing = AiKeyStore::instance().test(self->providerId(), key.trimmed(), baseUrl.trimmed(), model.trimmed());
                error = co_await testing;
            }
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AiPrefs"), QStringLiteral("provider test failed: ") + QString::fromUtf8(e.what()));
            error = [] { return L10n::aiErrorGeneric(); };
        }
        if (!owner)
            co_return;
        // If saveNow refused the address, its message is already in the status line with m_failed
        // set, and it must not be replaced by "valid".
        if (!self->m_failed) {
            if (!error)
                self->setStatus([] { return L10n::aiApiKeyValid(); }, false);
            else
                self->setStatus(std::move(error), true);
        }
        // The result was announced while m_testing was still true, so a second signal is needed
        // for the page to see the test end.
        self->m_testing = false;
        emit self->statusChanged();
    }(this, key, model, baseUrl);
}

// On failure the coroutine stops before changing any state, so the page goes on showing the key as
// stored.
void AiSettings::removeKey()
{
    [](AiSettings *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        try {
            auto clearing = AiKeyStore::instance().clear(self->providerId());
            co_await clearing;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("AiPrefs"), QStringLiteral("key not removed: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        if (!owner)
            co_return;
        self->m_keyStored = false;
        emit self->keyChanged();
        emit self->keyRemoved();
        self->setStatus({}, false);
    }(this);
}

void AiSettings::openKeyPage()
{
    const AiProviderPreset preset = aiProviderById(prefs().aiProvider);
    if (!preset.keyPageUrl.isEmpty())
        openOutside(QUrl(preset.keyPageUrl));
}

// Guards against a null clipboard and then returns an empty text.
QString AiSettings::clipboardText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().trimmed() : QString();
}
