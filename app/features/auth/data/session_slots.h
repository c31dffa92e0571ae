#pragma once

#include "core/network/shared_run.h"
#include "features/auth/data/secure_tokens.h"

#include <QString>
#include <optional>

// The process-wide slots of the session layer: one in-flight run each of the token operations that must
// never run twice at once, the anonymous guest's cooldown and the adoption's run-once flag. They live in
// memory only and start empty at every start.
struct SessionSlots {
    SharedRun<QString> ensure;
    SharedRun<std::optional<QString>> refresh;
    SharedRun<QString> guest;
    SharedRun<DeviceCredential> pending;
    // Monotonic milliseconds until which anonymous guests are not asked for.
    std::optional<qint64> guestCooldownUntilMs;
    bool adoptionRan = false;
    bool memoryOnlyNoted = false;

    static SessionSlots &scoped();
};
