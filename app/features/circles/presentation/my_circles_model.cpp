/*
 * Loads the user's circles once and shares the result among the views that are alive. A model
 * registers with SharedMyCircles when built and leaves when destroyed; the first to come starts a
 * request, the last to go discards the result. Requests carry a generation number, and an answer
 * counts only if no newer request or discard came in between. Views hear of it through their
 * changed signal and then read the shared value.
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

// ---- the user's circles

namespace {

// The one value behind every MyCirclesModel: each view says when it starts and stops watching.
class SharedMyCircles
{
public:
    static SharedMyCircles &instance()
    {
        static SharedMyCircles shared;
        return shared;
    }

    const std::optional<MyCircles> &value() const { return m_value; }

    void watch(MyCirclesModel *view)
    {
        m_views.append(view);
        // Called for each new view, because the app's scope may have been replaced since the last
        // one came.
        listen();
        if (m_views.size() == 1)
            reload();
    }

    void unwatch(MyCirclesModel *view)
    {
        m_views.removeAll(view);
        if (!m_views.isEmpty())
            return;
        // Nobody shows them any more: the next view asks the service again; an answer on its way is dropped.
        ++m_generation;
        m_value.reset();
    }

    void reload()
    {
        if (m_views.isEmpty())
            return;
        // Raising the number makes earlier requests stale: if request 3 is still waiting when this
        // starts 4, the answer to 3 finds 4 and is dropped.
        auto task = fetch(++m_generation);
        Q_UNUSED(task);
    }

private:
    // The circles' shared state belongs to the app's scope: a new scope's is listened to afresh.
    void listen()
    {
        Circles &circles = Circles::instance();
        if (m_listeningTo == &circles)
            return;
        // The QPointer turns null when the service is destroyed, so a new one at the same address
        // is still seen as new. The connections below have the service as context and end with it.
        m_listeningTo = &circles;
        QObject::connect(&circles, &Circles::myCirclesInvalidated, &circles, [this] { reload(); });
        QObject::connect(&circles, &Circles::availabilityChanged, &circles, [this] {
            if (m_views.isEmpty())
                return;
            // Another account, or no value after a failed load, needs a new request; otherwise the
            // views only have to reread.
            if (Circles::instance().userId() != m_userId || !m_value)
                reload();
            else
                tell();
        });
        // The heading and entry line are made when read; a language chosen meanwhile only has to say so.
        QObject::connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, &circles,
                         [this] { tell(); });
    }

    void tell()
    {
        // Copied because a slot may create or destroy views and so alter m_views during the loop;
        // a view destroyed on the way turns null and is passed over.
        const QList<QPointer<MyCirclesModel>> views = m_views;
        for (const QPointer<MyCirclesModel> &view : views)
            if (view)
                emit view->changed();
    }

    QCoro::Task<> fetch(int generation)
    {
        Circles &circles = Circles::instance();
        // Noted before the wait, so that a change of account during it shows as a difference and
        // starts a new request.
        m_userId = circles.userId();
        if (!circles.signedIn()) {
            // Signed out counts as a loaded, empty list, unlike the unset value that a failure
            // leaves.
            m_value = MyCircles{};
            tell();
            co_return;
        }
        try {
            auto asking = circles.repository().mine();
            MyCircles mine = co_await asking;
            if (generation != m_generation)
                co_return;
            m_value = std::move(mine);
        } catch (...) {
            // A late error must not wipe the answer to a newer request.
            if (generation != m_generation)
                co_return;
            m_value.reset();
        }
        tell();
    }

    QList<QPointer<MyCirclesModel>> m_views;
    std::optional<MyCircles> m_value;
    int m_generation = 0;
    QString m_userId;
    QPointer<Circles> m_listeningTo;
};

} // namespace

MyCirclesModel::MyCirclesModel(QObject *parent) : QObject(parent)
{
    SharedMyCircles::instance().watch(this);
}

MyCirclesModel::~MyCirclesModel()
{
    // This has to happen here: once QObject's own destructor has run, the QPointers are null and
    // the entry could no longer be found by address.
    SharedMyCircles::instance().unwatch(this);
}

const std::optional<MyCircles> &MyCirclesModel::value() const
{
    return SharedMyCircles::instance().value();
}

bool MyCirclesModel::enabled() const
{
    return Circles::instance().enabled();
}

void MyCirclesModel::reload()
{
    SharedMyCircles::instance().reload();
}

QVariantList MyCirclesModel::circles() const
{
    QVariantList out;
    if (const std::optional<MyCircles> &mine = value())
        for (const CircleSummary &c : mine->circles) {
            QVariantMap row = summaryMap(c);
            row.insert("lamps", boolList(circleMiniLamps(c.members, c.lit)));
            out.append(row);
        }
    return out;
}

QStringList MyCirclesModel::ids() const
{
    QStringList out;
    if (const std::optional<MyCircles> &mine = value())
        for (const CircleSummary &c : mine->circles)
            out.append(c.id);
    return out;
}

QString MyCirclesModel::heading() const
{
    return count() == 0 ? L10n::circlesEntryTitle() : L10n::circlesYours();
}

QString MyCirclesModel::entryLine() const
{
    if (count() == 0)
        return L10n::circlesEntrySub();
    // Two circles with 2 and 3 lit give a count of 2 and a sum of 5. Reading value() below relies
    // on the zero count having returned already.
    qint64 lit = 0;
    for (const CircleSummary &c : value()->circles)
        lit += c.lit;
    return L10n::circlesEntryMine(count(), lit);
}
