#pragma once

#include "core/state/app_scope.h"

#include <optional>

// The value a preference-backed notifier starts with: read from the store once before the first frame, so
// the notifier's first build needs no second read. Kept in the application scope, so every test scope
// starts empty. `Owner` is the notifier class, which makes each slot distinct.
template <class Owner, class T>
struct Preloaded {
    std::optional<T> value;

    static std::optional<T> &slot() { return AppScope::instance().get<Preloaded<Owner, T>>().value; }
};
