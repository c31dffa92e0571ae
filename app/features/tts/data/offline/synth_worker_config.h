#pragma once

#include "features/tts/data/models/installed_model.h"
#include "features/tts/domain/synth_protocol.h"

#include <QString>
#include <utility>

// Finding an installed voice's files by the names its archive uses.
QString findOnnx(const QString &dir);
// (acoustic model, vocoder); the vocoder is empty when none can be told apart.
std::pair<QString, QString> findMatchaPair(const QString &dir);
QString findKokoroLexicons(const QString &dir);
// The primary subtag, lower case, with Chinese as espeak names it.
QString kokoroEspeakLang(const QString &languageTag);

// The worker's configuration for a voice; `espeakDataDir` is the resolved phoneme data (empty when missing),
// used by the kinds that phonemise with it.
SynthIsolateConfig synthConfigFor(const InstalledModel &model, const QString &espeakDataDir);
