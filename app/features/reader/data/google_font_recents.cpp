/*
 * Keeps a short list of font names in the preference store and rewrites it whole on each add.
 */
#include "features/reader/data/google_font_recents.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"

QString GoogleFontRecents::prefKey()
{
    return QStringLiteral("reader_google_font_recents");
}

QStringList GoogleFontRecents::load(const PreferenceStore &store)
{
    return store.getStringList(prefKey()).value_or(QStringList());
}

QStringList GoogleFontRecents::add(PreferenceStore &store, const QString &family)
{
    // Skipping the new name while copying moves a repeat to the front: adding B to A, B, C gives
    // B, A, C.
    QStringList next{family};
    for (const QString &name : load(store)) {
        if (name != family)
            next << name;
    }
    while (next.size() > kLimit)
        next.removeLast();
    store.setStringList(prefKey(), next);
    logLine(QStringLiteral("GoogleFontRecents"), QLatin1Char('[') + next.join(QStringLiteral(", ")) + QLatin1Char(']'));
    return next;
}
