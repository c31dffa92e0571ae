/*
 * Reduces language tags to a lower-case primary subtag and builds comparison and de-duplication on
 * that, so case, padding, separator and region make no difference there. ttsExpandTag goes the
 * other way and adds a region to a bare language.
 */
#include "features/tts/domain/tts_language.h"

#include <QHash>

QString ttsPrimarySubtag(const QString &tag)
{
    const QString trimmed = tag.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Without a separator the cut stays at the end and the whole text is the subtag. A tag that
    // starts with a separator gives "".
    qsizetype cut = trimmed.size();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('_')) {
            cut = i;
            break;
        }
    }
    return trimmed.left(cut).toLower();
}

bool ttsSameLanguage(const QString &a, const QString &b)
{
    const QString first = ttsPrimarySubtag(a);
    return !first.isEmpty() && first == ttsPrimarySubtag(b);
}

QString ttsExpandTag(const QString &tag)
{
    static const QHash<QString, QString> regions = {
        {"ar", "SA"}, {"bg", "BG"}, {"cs", "CZ"}, {"da", "DK"}, {"de", "DE"}, {"el", "GR"}, {"en", "US"},
        {"es", "ES"}, {"et", "EE"}, {"fi", "FI"}, {"fr", "FR"}, {"he", "IL"}, {"hi", "IN"}, {"hr", "HR"},
        {"hu", "HU"}, {"id", "ID"}, {"it", "IT"}, {"ja", "JP"}, {"ko", "KR"}, {"lt", "LT"}, {"lv", "LV"},
        {"uk", "UA"}, {"nl", "NL"}, {"pl", "PL"}, {"pt", "BR"}, {"ro", "RO"}, {"ru", "RU"}, {"sk", "SK"},
        {"sl", "SI"}, {"sv", "SE"}, {"th", "TH"}, {"tr", "TR"}, {"vi", "VN"}, {"zh", "CN"}};
    QString t = tag.trimmed();
    t.replace(QLatin1Char('_'), QLatin1Char('-'));
    // A tag with a region keeps its letter case: "EN_gb" becomes "EN-gb".
    if (t.isEmpty() || t.contains(QLatin1Char('-')))
        return t;
    const QString lower = t.toLower();
    const auto it = regions.constFind(lower);
    // Only a known language is lower-cased: "JA" gives "ja-JP", while an unlisted "XX" stays "XX".
    return it == regions.constEnd() ? t : lower + QLatin1Char('-') + *it;
}

QStringList ttsNormaliseLanguages(const QStringList &tags)
{
    QStringList out;
    for (const QString &tag : tags) {
        const QString primary = ttsPrimarySubtag(tag);
        if (!primary.isEmpty() && !out.contains(primary))
            out.append(primary);
    }
    return out;
}
