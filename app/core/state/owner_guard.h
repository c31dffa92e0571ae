#pragma once

#include <QObject>
#include <QPointer>
#include <type_traits>

// For a member coroutine that runs on by itself (started and not awaited): its owner may be destroyed while
// it waits, and from then on nothing of the owner may be touched. Take the guard before the first wait and
// ask it after every wait, before anything of the owner is used:
//
//     const OwnerGuard owner(this);
//     auto reply = m_http->get(url);       // awaited tasks stay named locals
//     const HttpResponse response = co_await reply;
//     if (!owner)
//         co_return;                        // destroyed meanwhile
//
// A coroutine awaited by its caller needs none: the caller keeps the owner alive or is gone with it.
template <class Owner>
class OwnerGuard
{
    static_assert(std::is_base_of_v<QObject, std::remove_const_t<Owner>>, "the owner must be a QObject");

public:
    explicit OwnerGuard(Owner *owner) : m_owner(owner) {}

    // True while the owner lives.
    explicit operator bool() const { return !m_owner.isNull(); }
    Owner *get() const { return m_owner.data(); }
    Owner *operator->() const { return m_owner.data(); }

private:
    QPointer<Owner> m_owner;
};
