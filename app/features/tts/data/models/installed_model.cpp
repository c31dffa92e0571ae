/*
 * Works out an installed voice's languages from its stored list, engine and language.
 */
#include "features/tts/data/models/installed_model.h"

QStringList InstalledModel::languages() const
{
    return ttsVoiceLanguages(storedLanguages, engine, language);
}

bool InstalledModel::speaks(const QString &tag) const
{
    return ttsVoiceSpeaks(languages(), tag);
}
