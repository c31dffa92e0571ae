/*
 * Holds one process-wide callback and compares its answer with a family key.
 */
#include "features/reader/domain/tts_progress_owner.h"

namespace {
TtsProgressOwner::Callback &ownerCallback()
{
    static TtsProgressOwner::Callback callback;
    return callback;
}
} // namespace

void TtsProgressOwner::setCallback(Callback callback)
{
    ownerCallback() = std::move(callback);
}

void TtsProgressOwner::clearCallback()
{
    ownerCallback() = nullptr;
}

bool TtsProgressOwner::owns(const QString &familyKey)
{
    // An idle callback answers an empty key, so an empty argument would otherwise match it.
    if (familyKey.isEmpty() || !ownerCallback())
        return false;
    try {
        return ownerCallback()() == familyKey;
    } catch (...) {
        return false;
    }
}
