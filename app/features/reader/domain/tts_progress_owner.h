#pragma once

#include <QString>
#include <functional>

// Who reads a family key aloud: the speech controller registers a callback that answers the family key it
// plays or prepares (empty otherwise). While it owns a key, the reader neither saves nor pulls positions.
class TtsProgressOwner
{
public:
    using Callback = std::function<QString()>;
    static void setCallback(Callback callback);
    static void clearCallback();
    // False for an empty key, without a callback, or when the callback fails.
    static bool owns(const QString &familyKey);
};
