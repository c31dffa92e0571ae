/*
 * Keeps the one speech callback shared by the whole process and fetches the reader's neighbours
 * from the application scope.
 */
#include "features/reader/domain/reader_neighbours.h"

#include "core/state/app_scope.h"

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
    // The empty key must be refused first: a callback with nothing playing answers an empty key,
    // and the two would compare equal.
    if (familyKey.isEmpty() || !ownerCallback())
        return false;
    try {
        return ownerCallback()() == familyKey;
    } catch (...) {
        return false;
    }
}

ReaderNeighbours &ReaderNeighbours::instance()
{
    return AppScope::instance().get<ReaderNeighbours>();
}

std::unique_ptr<ReaderNeighbours> ReaderNeighbours::create(AppScope &)
{
    return std::make_unique<ReaderNeighbours>();
}

