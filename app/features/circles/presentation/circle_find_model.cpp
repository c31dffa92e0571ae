/*
 * Finds circles by search text and language, and joins the open ones straight from the list.
 * Typing feeds a pause timer; when it fires with a new query, or when the language filter changes,
 * search() clears the results and starts a fetch with a new generation number, and only the newest
 * fetch may store its answer. The user's own circles come from m_mine, which marks the rows and
 * tells whether the limit is reached. After an await the coroutines ask their OwnerGuard before
 * touching the model, which may be gone by then.
 */
#include "features/circles/presentation/circle_view_models.h"
#include "features/circles/presentation/circle_view_support.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/text/lamp_chars.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/community/moderation/blocked_users.h"
#include "l10n/gen/keys/circles.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include "core/config/preference_store.h"

#include <QLocale>
#include <algorithm>

using namespace CircleView;

// ---- find a circle

CircleFindModel::CircleFindModel(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSearchPauseMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Trimmed text is compared with the query last sent, so adding a space, or typing a letter
        // and deleting it within the pause, starts no new request.
        const QString next = m_pending.trimmed();
        if (next == m_query)
            return;
        m_query = next;
        search();
    });
    connect(&m_mine, &MyCirclesModel::changed, this, &CircleFindModel::changed);
    // The first list is loaded at once, without waiting for input.
    search();
}

void CircleFindModel::setStart(bool start)
{
    if (start == m_start)
        return;
    m_start = start;
    emit changed();
}

void CircleFindModel::setMyLanguage(bool on)
{
    if (on == m_myLanguage)
        return;
    m_myLanguage = on;
    search();
}

// Starting a running timer restarts it, so a burst of keystrokes leads to one search,
// kSearchPauseMs after the last of them.
void CircleFindModel::setSearchText(const QString &text)
{
    m_pending = text;
    m_timer.start();
}

QString CircleFindModel::languageCode() const
{
    return appLanguage();
}

void CircleFindModel::search()
{
    // No value means still waiting or failed, which differs from an empty list that was found.
    m_results.reset();
    m_failed = false;
    emit changed();
    // Raising the number outdates fetches still under way: if 4 is pending and this starts 5, the
    // answer to 4 no longer matches and is dropped. The coroutine runs on after the task object is
    // gone.
    auto task = fetch(++m_generation);
    Q_UNUSED(task);
}

QCoro::Task<> CircleFindModel::fetch(int generation)
{
    const OwnerGuard owner(this);
    try {
        auto asking = Circles::instance().repository().discover(m_myLanguage ? languageCode() : QString(), m_query);
        QList<CircleSummary> found = co_await asking;
        // The owner comes first, because reading m_generation on a destroyed model would be
        // invalid.
        if (!owner || generation != m_generation)
            co_return;
        m_results = std::move(found);
        emit changed();
    } catch (...) {
        // The ring stays until the query or the filter changes, but nothing is loading any more: it stops
        // turning, so a page left on a failed search draws nothing.
        if (!owner || generation != m_generation)
            co_return;
        m_failed = true;
        emit changed();
    }
}

QVariantList CircleFindModel::results() const
{
    QVariantList out;
    if (!m_results)
        return out;
    const QStringList mine = m_mine.ids();
    for (const CircleSummary &c : *m_results) {
        QVariantMap row = summaryMap(c);
        row.insert("mine", mine.contains(c.id));
        row.insert("joining", m_joining.contains(c.id));
        row.insert("joinLabel", c.mode == CircleMode::Open ? L10n::circlesJoin() : L10n::circlesAsk());
        out.append(row);
    }
    return out;
}

bool CircleFindModel::signedIn() const
{
    return Circles::instance().signedIn();
}

// The limit counts only once the user's circles are loaded; until then the form is offered. With a
// maximum of 10, the tenth circle switches the state to "tooMany".
QString CircleFindModel::startState() const
{
    if (!signedIn())
        return QStringLiteral("signIn");
    if (m_mine.loaded() && m_mine.count() >= m_mine.max())
        return QStringLiteral("tooMany");
    return QStringLiteral("form");
}

QString CircleFindModel::tooManyText() const
{
    return L10n::circlesErrorTooMany(m_mine.max());
}

// Acts only on a circle in the present results. One that is not open leads to its preview instead
// of a join. m_joining blocks a second join of the same circle but lets different circles be
// joined side by side.
void CircleFindModel::join(const QString &circleId)
{
    if (!m_results)
        return;
    for (const CircleSummary &c : *m_results) {
        if (c.id != circleId)
            continue;
        if (c.mode != CircleMode::Open) {
            emit openPreview(circleId);
        } else if (!m_joining.contains(circleId)) {
            m_joining.insert(circleId);
            emit changed();
            auto task = runJoin(circleId);
            Q_UNUSED(task);
        }
        return;
    }
}

QCoro::Task<> CircleFindModel::runJoin(QString circleId)
{
    const OwnerGuard owner(this);
    const qint64 max = m_mine.max();
    try {
        auto joining = Circles::instance().repository().join(circleId);
        co_await joining;
        // Done before the owner is checked: the membership has changed even if the page was closed
        // meanwhile.
        Circles::instance().invalidateMyCircles();
        if (owner)
            emit openCircle(circleId);
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception(), max));
    }
    // Asked again because a receiver of openCircle may have destroyed the model.
    if (!owner)
        co_return;
    m_joining.remove(circleId);
    emit changed();
}
