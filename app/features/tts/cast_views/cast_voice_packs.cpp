// The voice packs offered for casting: installed, in use, to get.
#include "cast_models.h"
#include "l10n/l10n_format.h"

#include "cast_models_shared.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/tts/presentation/voice_library.h"
#include "l10n/gen/keys/tts.h"

// ---- Voice packs ----

VoicePacksModel::VoicePacksModel(QObject *parent) : QObject(parent)
{
    // While inactive a pool change is ignored without loss, because setActive(true) always loads
    // afresh.
    connect(&CastingServices::instance(), &CastingServices::poolChanged, this, [this] {
        if (!m_active)
            return;
        // Dropping the task does not cancel it: the coroutine runs on and reports through
        // changed().
        auto loading = load();
        Q_UNUSED(loading);
    });
}

void VoicePacksModel::setActive(bool active)
{
    // Without this guard, setting the same value again would read the catalogue once more.
    if (active == m_active)
        return;
    m_active = active;
    emit changed();
    // Switching off keeps the packs already found, and a load under way still finishes.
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
    // Only the number of packs that packs() returns depends on this, so nothing is reloaded.
    m_compact = compact;
    emit changed();
}

QCoro::Task<> VoicePacksModel::load()
{
    // This copy lives in the coroutine's frame and outlasts the model, whose destructor sets the
    // shared flag to false. After a suspension the flag must be read before any member is touched.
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
        // Stays empty when there is no speech engine or it has no offline model, so no pack is
        // matched by checksum to a loaded one.
        QString loaded;
        if (TtsService *engine = speech().service())
            if (const InstalledModel *model = engine->offlineModel())
                loaded = model->checksumSha256;
        const QString language = speech().state().language.isEmpty() ? QStringLiteral("en") : speech().state().language;
        m_packs = multiVoicePacksFor(catalogue, language, loaded, installed);
    } catch (const std::exception &e) {
        // The awaited read may throw after the model has gone, so the check is repeated here
        // before m_packs is cleared.
        if (!*alive)
            co_return;
        m_packs.clear();
        logLine(QStringLiteral("CastScreen"), QStringLiteral("voice packs unavailable: ") + QString::fromUtf8(e.what()));
    }
    // Reached after success and failure alike, so a failed load shows an empty list instead of the
    // previous packs.
    emit changed();
}

QVariantList VoicePacksModel::packs() const
{
    QVariantList out;
    // An upper limit only: with five packs found, the compact notice lists the first two and the
    // full one the first three; with one found, both list that one.
    const int limit = m_compact ? 2 : 3;
    for (int i = 0; i < m_packs.size() && i < limit; ++i) {
        const MultiVoicePack &p = m_packs[i];
        QString subtitle = L10n::ttsCastPackVoices(p.voiceCount());
        // The download size matters only for a pack still to be fetched, so one on disk shows just
        // its voice count.
        if (!p.onDisk())
            subtitle += QStringLiteral(" \u00B7 ") + l10nDataSize(QString::number(p.first().sizeMb), L10nDataUnit::megabytes);
        out << QVariantMap{{QStringLiteral("entryId"), p.entry().id}, {QStringLiteral("title"), multiVoicePackTitle(p)},
                           {QStringLiteral("subtitle"), subtitle}, {QStringLiteral("onDisk"), p.onDisk()}};
    }
    return out;
}

void VoicePacksModel::use(const QString &entryId, const QString &title)
{
    // Built before the coroutine starts and passed in by value, so the text does not depend on the
    // caller's strings after a suspension.
    const QString message = L10n::ttsCastPackSwitched(title);
    auto run = [](VoicePacksModel *self, std::shared_ptr<bool> alive, QString id, QString message) -> QCoro::Task<> {
        try {
            // A pack is an offline voice model: speech read with the system's voices moves to the offline engine
            // first, or the model stored below would never be heard. Both writes go in order, and storing the
            // active model binds the speech engine to it again.
            if (auto *settings = AppScope::instance().find<SpeechSettingsSource>();
                settings && settings->preferredEngine() != QLatin1String("offline"))
                settings->choosePreferredEngine(QStringLiteral("offline"));
            auto activating = VoiceLibrary::instance().setActiveOfflineModel(id);
            // A choice that was not stored is not in use: the library has logged why.
            if (!co_await activating)
                co_return;
            // The order matters: the pool is reloaded once the new model is active, and the voices
            // are refreshed last, so that they are drawn from the new pool. refreshVoices may be
            // unset, hence the test before the call.
            CastingServices &casting = CastingServices::instance();
            auto pooling = casting.reloadPool();
            co_await pooling;
            if (casting.refreshVoices) {
                auto refreshing = casting.refreshVoices();
                co_await refreshing;
            }
        } catch (const std::exception &e) {
            // Not announced as in use: the notice stays, so the pack can be tried again.
            logLine(QStringLiteral("CastScreen"), QStringLiteral("voice pack failed: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        // The switch runs to its end even if the notice closes meanwhile; only the signal needs
        // the model to be alive.
        if (*alive)
            emit self->used(message);
    }(this, m_alive, entryId, message);
    Q_UNUSED(run);
}

void VoicePacksModel::get(const QString &entryId)
{
    // The language is the one speech has now and may be empty; unlike load(), no English fallback
    // is applied here.
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true}, {QStringLiteral("focusId"), entryId},
                                           {QStringLiteral("castOnly"), true}, {QStringLiteral("language"), speech().state().language}});
}

void VoicePacksModel::browse()
{
    // The same route and keys as get(), but with an invalid QVariant as focusId, so no pack is
    // singled out.
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true}, {QStringLiteral("focusId"), QVariant()},
                                           {QStringLiteral("castOnly"), true}, {QStringLiteral("language"), speech().state().language}});
}
