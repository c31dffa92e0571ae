/*
 * Decides which bar actions a reader screen offers, why one is blocked, and how it runs.
 * Everything about the screen is read through the functions in m_host at the moment of the call,
 * so nothing here is cached. readerActionBlocker is the single rule: the enabled flag, the state
 * map and runReaderAction all go through it. Four actions then call the host directly, and the
 * rest go by name to the handlers in ReaderScreenHooks with a context map.
 */
#include "features/reader/screen/actions/reader_screen_actions.h"

#include "features/reader/domain/reader_actions.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "features/reader/screen/bars/reader_bar_rules.h"

#include <utility>

namespace {

// The handler another area installs for a bar action (its own name where the two differ).
QString hookOf(const QString &action)
{
    // Both the check for a handler and the call to it must use this mapping, or "terms" would be
    // looked up under a name that has no handler of its own.
    return action == QLatin1String("terms") ? QStringLiteral("termRules") : action;
}

} // namespace

ReaderScreenActions::ReaderScreenActions(Host host, QObject *parent) : QObject(parent), m_host(std::move(host))
{
    // Handlers may be installed after the screen exists; passing the signal on makes bindings on
    // readerActionStates read the map again.
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::actionsChanged, this,
            &ReaderScreenActions::readerActionsChanged);
}

bool ReaderScreenActions::runAction(const QString &action, QObject *opener)
{
    // Without a chapter the context is still built, with index −1, empty texts and a count of 0,
    // so handlers must expect these values.
    const ReaderChapterState *s = m_host.state();
    QVariantMap context{{QStringLiteral("familyKey"), m_host.familyKey()},
                        {QStringLiteral("chapterIdx"), s ? s->chapterIdx : -1},
                        {QStringLiteral("chapterTitle"), s ? s->chapterTitle : QString()},
                        {QStringLiteral("content"), s ? s->content : QString()}, // the chapter's text as loaded
                        {QStringLiteral("chapterCount"), s ? s->chapterCount : 0},
                        {QStringLiteral("progress"), m_host.progress()},
                        {QStringLiteral("showingTranslation"), m_host.showingTranslation()},
                        {QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_host.screen())}};
    // The key is left out when no view was given, so a handler can tell by its absence.
    if (opener)
        context.insert(QStringLiteral("opener"), QVariant::fromValue(opener));
    // The name goes through as given; the mapping in hookOf is applied by runReaderAction, not
    // here.
    return ReaderScreenHooks::instance().runAction(action, context);
}

QList<ReaderAction> ReaderScreenActions::offeredReaderActions() const
{
    // The same set the settings sheet's toolbar link counts.
    return SheetRules::availableReaderActions(m_host.familyKey(), m_host.isBook());
}

QStringList ReaderScreenActions::availableReaderActions() const
{
    return readerActionKeysOf(offeredReaderActions());
}

QStringList ReaderScreenActions::visibleReaderActions() const
{
    // Worked out on each read from the preferences and the offer, so a QML binding notices a
    // change only when visibleChanged is emitted.
    return readerActionKeysOf(renderedReaderActions(m_host.prefs().visibleReaderActions, offeredReaderActions()));
}

std::optional<QString> ReaderScreenActions::readerActionBlocker(const QString &action) const
{
    // The checks run from general to specific and the first that fails supplies the reason, so
    // their order decides what the reader is told.
    if (!availableReaderActions().contains(action))
        return QStringLiteral("readerActionUnavailable");
    // Every action works on the chapter the bars name: the loaded one, or the one kept while another loads or
    // fails to load. Only before any chapter is there is nothing to act on.
    const ReaderChapterState *s = m_host.state();
    // No chapter has two causes, told apart by the status: a failed load, or one that has not
    // finished yet.
    if (!s)
        return m_host.status() == ReaderScreenSession::Status::error ? QStringLiteral("readerActionChapterFailed")
                                                                     : QStringLiteral("readerActionWaitsForChapter");
    // The host carries these out itself, so a chapter is enough and no installed handler is looked
    // for.
    if (action == QLatin1String("toc") || action == QLatin1String("display") || action == QLatin1String("tts"))
        return std::nullopt;
    // Text of only spaces or line breaks counts as none. This comes before the handler check, so
    // the missing text is the reason given even when there is no handler either.
    if (action == QLatin1String("ai") && s->content.trimmed().isEmpty())
        return QStringLiteral("readerActionNoText");
    // The availability check is optional: while none is installed, "rsvp" depends only on its
    // handler below. Once installed, it can refuse even though a handler exists.
    if (action == QLatin1String("rsvp") && ReaderScreenHooks::instance().speedReadingOffered
        && !ReaderScreenHooks::instance().speedReadingOffered(m_host.screen()))
        return QStringLiteral("readerActionUnavailable");
    // "download" is exempt because the host opens that sheet itself.
    if (action != QLatin1String("download") && !ReaderScreenHooks::instance().hasAction(hookOf(action)))
        return QStringLiteral("readerActionUnavailable");
    return std::nullopt;
}

bool ReaderScreenActions::readerActionEnabled(const QString &action) const
{
    return !readerActionBlocker(action).has_value();
}

QVariantMap ReaderScreenActions::readerActionStates() const
{
    QVariantMap out;
    for (const QString &action : availableReaderActions()) {
        const std::optional<QString> blocker = readerActionBlocker(action);
        // An enabled action gets an empty reason, so a view can read both fields for every offered
        // key.
        out.insert(action, QVariantMap{{QStringLiteral("enabled"), !blocker},
                                       {QStringLiteral("reason"), blocker.value_or(QString())}});
    }
    return out;
}

bool ReaderScreenActions::runReaderAction(const QString &action)
{
    // Checked again at the time of running, since the state a button was drawn with may be out of
    // date. Passing it also guarantees a chapter, which the dereference for the download sheet
    // relies on.
    if (!readerActionEnabled(action))
        return false;
    if (action == QLatin1String("toc")) {
        m_host.openChapters();
        return true;
    }
    if (action == QLatin1String("display")) {
        m_host.openDisplaySettings();
        return true;
    }
    if (action == QLatin1String("tts")) {
        m_host.speak();
        return true;
    }
    if (action == QLatin1String("download")) {
        m_host.openDownloadSheet(*m_host.state());
        return true;
    }
    return runAction(hookOf(action));
}
