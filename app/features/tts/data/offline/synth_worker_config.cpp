/*
 * Maps an installed voice's folder to the paths its worker loads. `synthConfigFor` fills the
 * fields its engine needs and leaves the others at their defaults, using the helpers where file
 * names vary. Fixed names such as `tokens.txt` are joined without checking that they exist, so a
 * missing one goes unnoticed here.
 */
#include "features/tts/data/offline/synth_worker_config.h"

#include "features/tts/data/models/tts_catalog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QFileInfoList onnxFiles(const QString &dir)
{
    QFileInfoList out;
    for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files, QDir::Name))
        if (f.fileName().toLower().endsWith(QLatin1String(".onnx")))
            out << f;
    return out;
}

} // namespace

QString findOnnx(const QString &dir)
{
    const QString fixed = dir + QStringLiteral("/model.onnx");
    if (QFileInfo::exists(fixed))
        return fixed;
    const QFileInfoList files = onnxFiles(dir);
    // With no model in the folder the fixed path is returned although nothing is there, so callers
    // cannot take the result as proof of a file.
    return files.isEmpty() ? fixed : files.first().filePath();
}

std::pair<QString, QString> findMatchaPair(const QString &dir)
{
    QString acoustic, vocoder;
    const QFileInfoList files = onnxFiles(dir);
    for (const QFileInfo &f : files) {
        const QString name = f.fileName().toLower();
        // The vocoder test comes first, so `model-vocoder.onnx` counts as a vocoder despite its
        // `model` prefix. The first match by name fills each slot.
        if (name.contains(QLatin1String("hifigan")) || name.contains(QLatin1String("vocoder"))) {
            if (vocoder.isEmpty())
                vocoder = f.filePath();
        } else if (name.startsWith(QLatin1String("model")) || name.contains(QLatin1String("acoustic"))) {
            if (acoustic.isEmpty())
                acoustic = f.filePath();
        }
    }
    QStringList rest;
    for (const QFileInfo &f : files)
        if (f.filePath() != acoustic && f.filePath() != vocoder)
            rest << f.filePath();
    // When names tell nothing, order decides: with only `a.onnx` and `b.onnx`, `a.onnx` becomes
    // the acoustic model and `b.onnx` the vocoder. With `a.onnx` alone the vocoder stays empty.
    if (acoustic.isEmpty())
        acoustic = rest.isEmpty() ? dir + QStringLiteral("/model.onnx") : rest.first();
    if (vocoder.isEmpty())
        vocoder = rest.size() >= 2 ? rest.at(1) : QString();
    return {acoustic, vocoder};
}

QString findKokoroLexicons(const QString &dir)
{
    QStringList found;
    // Missing lexicons are skipped and the others keep this order; with none the result is empty.
    for (const char *name : {"lexicon-us-en.txt", "lexicon-gb-en.txt", "lexicon-zh.txt"}) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo::exists(path))
            found << path;
    }
    return found.join(QLatin1Char(','));
}

QString kokoroEspeakLang(const QString &tag)
{
    QString primary = tag;
    // `zh-CN` is cut to `zh` and becomes `cmn`, `en_US` becomes `en`, and a tag without a
    // separator is kept whole.
    const qsizetype cut = primary.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0)
        primary.truncate(cut);
    primary = primary.toLower();
    return primary == QLatin1String("zh") ? QStringLiteral("cmn") : primary;
}

SynthIsolateConfig synthConfigFor(const InstalledModel &model, const QString &espeakDataDir)
{
    const QString d = model.localPath;
    SynthIsolateConfig c;
    c.engine = ttsModelEngineName(model.engine);
    switch (model.engine) {
    case TtsModelEngine::piper:
    case TtsModelEngine::vits:
        c.modelFile = findOnnx(d);
        c.tokens = d + QStringLiteral("/tokens.txt");
        // Of the two kinds sharing this branch only Piper gets the phoneme data; for VITS the path
        // stays empty even when the data was found.
        c.dataDir = model.engine == TtsModelEngine::piper ? espeakDataDir : QString();
        break;
    case TtsModelEngine::kokoro:
        c.modelFile = findOnnx(d);
        c.tokens = d + QStringLiteral("/tokens.txt");
        c.voices = d + QStringLiteral("/voices.bin");
        c.lexicon = findKokoroLexicons(d);
        c.lang = kokoroEspeakLang(model.language);
        c.dataDir = espeakDataDir;
        break;
    case TtsModelEngine::matcha: {
        const auto [acoustic, vocoder] = findMatchaPair(d);
        c.modelFile = acoustic;
        c.vocoder = vocoder;
        c.tokens = d + QStringLiteral("/tokens.txt");
        c.dataDir = espeakDataDir;
        break;
    }
    case TtsModelEngine::supertonic: {
        // Each part is looked up by itself, the int8 file first, so one folder can yield a mix of
        // both forms. The plain name is returned unchecked.
        auto pick = [&](const char *name) {
            const QString int8 = d + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".int8.onnx");
            return QFileInfo::exists(int8) ? int8 : d + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".onnx");
        };
        c.vocoder = pick("vocoder");
        c.durationPredictor = pick("duration_predictor");
        c.textEncoder = pick("text_encoder");
        c.vectorEstimator = pick("vector_estimator");
        c.ttsJson = d + QStringLiteral("/tts.json");
        c.unicodeIndexer = d + QStringLiteral("/unicode_indexer.bin");
        c.voiceStyle = d + QStringLiteral("/voice.bin");
        break;
    }
    }
    return c;
}
