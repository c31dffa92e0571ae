#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

// The further page of a list its owner shows: the list is marked loading while the page is fetched, the mark is
// cleared again when the fetch throws (and the error goes on to the caller), and nothing comes back when the
// owner went away, rebuilt (its generation moved on) or dropped its state meanwhile.
//
//     setLoading(bool) marks or clears the list's loading flag and tells the views;
//     hasState() says whether the list still has a state to add the page to.
template <class Page, class Generation, class Fetch, class SetLoading, class HasState>
QCoro::Task<std::optional<Page>> fetchGuardedPage(QObject *owner, const Generation &generation, Fetch fetch,
                                                  SetLoading setLoading, HasState hasState)
{
    QPointer<QObject> self(owner);
    const Generation started = generation;
    setLoading(true);
    Page page;
    try {
        auto pending = fetch();
        page = co_await pending;
    } catch (...) {
        if (self && started == generation && hasState())
            setLoading(false);
        throw;
    }
    if (!self || started != generation || !hasState())
        co_return std::nullopt;
    co_return page;
}
