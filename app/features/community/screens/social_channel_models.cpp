// The channel list screen and the channel editor.
#include "features/community/screens/social_screen_models.h"

#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/community/screens/social_screen_shared.h"
#include "l10n/gen/keys/social.h"

#include <QGuiApplication>
#include <QPointer>

// ---- ChannelsScreenModel

ChannelsScreenModel::ChannelsScreenModel(QObject *parent) : QObject(parent)
{
    // Both lists are connected once for the model's lifetime, so setShowArchived has no
    // connections to move.
    for (bool archived : {false, true})
        connect(&SocialChannels::list(archived), &ChannelsList::changed, this, &ChannelsScreenModel::changed);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &ChannelsScreenModel::changed);
    // A channel opened beside the list, or from it and back, loses its new-activity mark. Queued: the detail
    // pane marks its visit while the list's own bindings are still building it.
    connect(&SocialChannels::visits(), &ChannelLastVisitedStore::changed, this, &ChannelsScreenModel::changed,
            Qt::QueuedConnection);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Coming back to the foreground asks the service again only while the screen is shown.
        if (state == Qt::ApplicationActive && m_shown)
            revalidate();
    });
    // The model keeps a watch on the list it shows: taken here, moved by setShowArchived and given
    // back in the destructor. The calls have to stay paired.
    SocialChannels::watch(false);
    ensureBuilt(false);
}

ChannelsScreenModel::~ChannelsScreenModel()
{
    SocialChannels::unwatch(m_showArchived);
}

void ChannelsScreenModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Only recorded here; the foreground handler reads it later, and showing the screen does not
    // itself ask the service.
    m_shown = shown;
    emit shownChanged();
}

void ChannelsScreenModel::ensureBuilt(bool includeArchived)
{
    ChannelsList &list = SocialChannels::list(includeArchived);
    // Builds only a list that has neither channels nor an error. A list that failed is left as it
    // is here, and refresh is the way to start it again.
    if (!list.channels() && !list.error())
        startLogged(list.build());
}

void ChannelsScreenModel::setShowArchived(bool on)
{
    if (on == m_showArchived)
        return;
    m_showArchived = on;
    SocialChannels::watch(on);
    // Equal values returned above, so !on is the list that was shown until now.
    SocialChannels::unwatch(!on);
    ensureBuilt(on);
    emit changed();
}

bool ChannelsScreenModel::isAdmin() const
{
    return SocialViews::isAdmin();
}

QString ChannelsScreenModel::status() const
{
    const ChannelsList &list = SocialChannels::list(m_showArchived);
    // Channels outrank an error: a list that has both still counts as ready and stays on screen.
    if (list.channels())
        return QStringLiteral("ready");
    if (!list.error())
        return QStringLiteral("loading");
    try {
        // The kind of a stored exception can only be told by throwing it again; "not found" gets a
        // status of its own.
        std::rethrow_exception(list.error());
    } catch (const SocialNotFoundError &) {
        return QStringLiteral("notFound");
    } catch (...) {
        return QStringLiteral("error");
    }
}

QVariantList ChannelsScreenModel::channels() const
{
    QVariantList out;
    const auto &channels = SocialChannels::list(m_showArchived).channels();
    if (!channels)
        return out;
    // Read once for the whole list instead of once for each channel.
    const QHash<QString, QDateTime> visits = SocialChannels::visits().load();
    for (const SocialChannel &c : *channels)
        out.append(SocialViews::channelMap(c, channelHasNew(c, visits)));
    return out;
}

// Searches only the list now shown and returns a copy, so a coroutine can keep the channel while
// the list changes.
std::optional<SocialChannel> ChannelsScreenModel::find(const QString &channelId) const
{
    const auto &channels = SocialChannels::list(m_showArchived).channels();
    if (channels) {
        for (const SocialChannel &c : *channels) {
            if (c.id == channelId)
                return c;
        }
    }
    return std::nullopt;
}

QVariantMap ChannelsScreenModel::channel(const QString &channelId) const
{
    const auto c = find(channelId);
    // The new-activity mark is passed as false without looking at the visits; only channels()
    // works it out.
    return c ? SocialViews::channelMap(*c, false) : QVariantMap();
}

// Turns a remembered selection into one that exists. With channels a and b, "b" stays "b", while
// "" or an id no longer listed gives "a"; with no channels, or none loaded yet, the result is
// "__feed__".
QString ChannelsScreenModel::resolveSelected(const QString &selected) const
{
    if (selected == QLatin1String("__feed__"))
        return selected;
    const auto &channels = SocialChannels::list(m_showArchived).channels();
    if (!channels || channels->isEmpty())
        return QStringLiteral("__feed__");
    if (!selected.isEmpty() && find(selected))
        return selected;
    return channels->first().id;
}

void ChannelsScreenModel::refresh()
{
    // The lambda captures nothing and takes its values as parameters: parameters are kept in the
    // coroutine's frame, while captures would die with the temporary lambda at the first wait.
    [](QPointer<ChannelsScreenModel> self, ChannelsList *list) -> QCoro::Task<> {
        // Started again as on a first watch: a cached list ends the pull at once, with the service asked behind
        // it; without one the pull lasts until the service answers.
        auto refreshing = list->restart();
        try {
            co_await refreshing;
        } catch (const std::exception &e) {
            logRaw(QStringLiteral("[community] ") + QString::fromUtf8(e.what()));
        } catch (...) {
        }
        // Sent after a failure too, so that whoever waits for the pull to end is not left waiting.
        if (self)
            emit self->refreshed();
    }(this, &SocialChannels::list(m_showArchived));
}

void ChannelsScreenModel::revalidate()
{
    ChannelsList &list = SocialChannels::list(m_showArchived);
    // A list without channels is left alone; its first load belongs to ensureBuilt and refresh.
    if (list.channels())
        startLogged(list.revalidate());
}

void ChannelsScreenModel::toggleLock(const QString &channelId)
{
    const auto c = find(channelId);
    if (!c)
        return;
    // Chosen before the wait, so the answer goes to the list the action started on even if
    // setShowArchived switches meanwhile.
    ChannelsList *list = &SocialChannels::list(m_showArchived);
    [](QPointer<ChannelsScreenModel> self, ChannelsList *list, SocialChannel c) -> QCoro::Task<> {
        try {
            auto pending = AppScope::instance().get<ChannelsRepository>().setLock(c.id, !c.isLocked);
            const SocialChannel changed = co_await pending;
            // The service's answer is stored, not the local guess, so the row keeps its old lock
            // state until the change is confirmed.
            list->upsert(changed);
        } catch (...) {
            if (self)
                emit self->toast(L10n::socialErrorToggleLock(SocialViews::errorText(std::current_exception())));
        }
    }(this, list, *c);
}

void ChannelsScreenModel::toggleArchive(const QString &channelId)
{
    const auto c = find(channelId);
    if (!c)
        return;
    // Remembered with the list, because the choice below depends on what that list holds, not on
    // what is shown when the answer comes.
    const bool showsArchived = m_showArchived;
    ChannelsList *list = &SocialChannels::list(showsArchived);
    [](QPointer<ChannelsScreenModel> self, ChannelsList *list, SocialChannel c, bool showsArchived) -> QCoro::Task<> {
        try {
            ChannelsRepository::Changes changes;
            changes.archived = !c.archived;
            auto pending = AppScope::instance().get<ChannelsRepository>().update(c.id, changes);
            const SocialChannel changed = co_await pending;
            // Archiving a channel takes it out of the list without archived ones, but only updates
            // it in the list that includes them. A channel taken out of the archive is updated in
            // either.
            if (showsArchived || !changed.archived)
                list->upsert(changed);
            else
                list->removeById(changed.id);
        } catch (...) {
            if (self)
                emit self->toast(L10n::socialErrorToggleArchive(SocialViews::errorText(std::current_exception())));
        }
    }(this, list, *c, showsArchived);
}

// Asks by id without looking the channel up first. The row goes only after the service has agreed,
// so a refusal leaves the list untouched and shows a toast.
void ChannelsScreenModel::deleteChannel(const QString &channelId)
{
    ChannelsList *list = &SocialChannels::list(m_showArchived);
    [](QPointer<ChannelsScreenModel> self, ChannelsList *list, QString id) -> QCoro::Task<> {
        try {
            auto pending = AppScope::instance().get<ChannelsRepository>().remove(id);
            co_await pending;
        } catch (...) {
            if (self)
                emit self->toast(refusalOr(std::current_exception(),
                                           [](const QString &t) { return L10n::socialErrorDeleteChannel(t); }));
            co_return;
        }
        list->removeById(id);
        // The visit time goes with the channel, so no entry stays behind for an id that is gone.
        SocialChannels::visits().forget(id);
        // Forgetting and removing happen even when the screen has closed; only this signal needs
        // the model.
        if (self)
            emit self->changed();
    }(this, list, channelId);
}

// ---- ChannelEditorModel

ChannelEditorModel::ChannelEditorModel(QObject *parent) : QObject(parent) {}

// Decides between editing and creating: a channel found in either list is copied to m_existing,
// and an id found in neither leaves it empty, so submit creates. The copy does not follow later
// list changes.
void ChannelEditorModel::setChannelId(const QString &id)
{
    m_channelId = id;
    m_existing.reset();
    for (bool archived : {false, true}) {
        const auto &channels = SocialChannels::list(archived).channels();
        // The list without archived channels is searched first, and a hit there skips the other; a
        // list not loaded yet is passed over.
        if (!channels || m_existing)
            continue;
        for (const SocialChannel &c : *channels) {
            if (c.id == id)
                m_existing = c;
        }
    }
    emit existingChanged();
}

QVariantMap ChannelEditorModel::existing() const
{
    return m_existing ? SocialViews::channelMap(*m_existing, false) : QVariantMap();
}

// Never fails: " 12 " gives 12, while "", "abc", "-3" and a number too large for 64 bits all give
// 0.
qint64 ChannelEditorModel::parsePosition(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : 0;
}

void ChannelEditorModel::setError(const QString &text)
{
    m_error = text;
    // Each refusal ends here, so clearing the flag is what lets the reader submit again.
    m_busy = false;
    emit changed();
}

void ChannelEditorModel::submit(const QString &nameIn, const QString &slugIn, const QString &descIn,
                                const QString &positionIn, const QString &novelKeyIn, const QString &type)
{
    // A second press while a save is out is dropped, which keeps one form from creating two
    // channels.
    if (m_busy)
        return;
    const QString name = nameIn.trimmed(), slug = slugIn.trimmed(), description = descIn.trimmed();
    const QString novelKey = novelKeyIn.trimmed();
    if (name.isEmpty())
        return setError(L10n::socialErrorNameRequired());
    // A slug is asked for only when creating; an edit sends just name, description and position.
    if (!m_existing && slug.isEmpty())
        return setError(L10n::socialErrorSlugRequired());
    if (type == QLatin1String("novel-tagged") && novelKey.isEmpty())
        return setError(L10n::socialErrorNovelKeyRequiredForNovelTagged());
    const qint64 position = parsePosition(positionIn);
    m_busy = true;
    m_error.clear();
    emit changed();
    // The existing channel is handed over as a copy, so a setChannelId during the wait cannot
    // change which channel is saved.
    [](QPointer<ChannelEditorModel> self, std::optional<SocialChannel> existing, QString name, QString slug,
       QString description, qint64 position, QString novelKey, QString type) -> QCoro::Task<> {
        ChannelsRepository &repo = AppScope::instance().get<ChannelsRepository>();
        ChannelsList &list = SocialChannels::list(false);
        SocialChannel saved;
        try {
            if (existing) {
                ChannelsRepository::Changes changes;
                changes.name = name;
                changes.description = description; // empty clears it
                changes.position = position;
                auto pending = repo.update(existing->id, changes);
                saved = co_await pending;
            } else {
                ChannelsRepository::Draft draft;
                draft.slug = slug;
                draft.name = name;
                draft.description = description;
                draft.type = type;
                // The key is sent for this type alone; text left in the field under another type
                // is ignored.
                if (type == QLatin1String("novel-tagged"))
                    draft.novelKey = novelKey;
                draft.position = position;
                auto pending = repo.create(draft);
                saved = co_await pending;
            }
        } catch (const SocialUnauthorizedException &) {
            // Each handler tests the guard, as the editor may be closed before the refusal
            // arrives; the message then has nowhere to show.
            if (self)
                self->setError(L10n::socialErrorNotSignedIn());
            co_return;
        } catch (const SocialForbiddenException &e) {
            if (self)
                self->setError(e.message());
            co_return;
        } catch (const SocialSlugTakenException &) {
            if (self)
                self->setError(L10n::socialErrorSlugTaken());
            co_return;
        } catch (const SocialValidationException &e) {
            if (self)
                self->setError(e.message());
            co_return;
        } catch (...) {
            if (self)
                self->setError(L10n::socialErrorSaveGeneric());
            co_return;
        }
        // The list is updated even when the editor is gone, so the saved channel appears without
        // another request.
        list.upsert(saved);
        if (self)
            emit self->saved();
    }(this, m_existing, name, slug, description, position, novelKey, type);
}
