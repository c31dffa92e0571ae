/*
 * Defines the ambience tracks and the rules for reading, merging and describing them.
 * parseAmbienceCatalog turns a JSON body into tracks through fromCatalogJson, ambienceTracksForBed
 * puts the built-in tracks ahead of them, and findAmbienceTrack searches such a list by id. The
 * built-ins live in one shared list whose credits contain the credits page address, so changing
 * that address rebuilds the list. The remaining functions derive a track's label, subtitle and
 * download address from its fields.
 */
#include "features/ambience/domain/ambience_track.h"

#include "core/logging/log.h"
#include "l10n/gen/keys/ambience.h"
#include "l10n/gen/keys/catalog.h"
#include "l10n/gen/keys/name.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <stdexcept>

namespace {

const QString kTrackParseTag = QStringLiteral("AmbienceCatalog");
const QString kGenerated = QStringLiteral("Velmora (generated)");

// Leaves genre, bytes and sha256 at their defaults, so a built-in shows the fallback genre. The
// credits address is copied in at this moment; a later change reaches the track only through a
// rebuild.
AmbienceTrack builtIn(const char *id, const char *icon, const char *title)
{
    AmbienceTrack t;
    t.id = QString::fromLatin1(id);
    t.bed = AmbienceBed::ambient;
    t.file = QStringLiteral("assets/ambience/") + t.id + QStringLiteral(".m4a");
    t.icon = QString::fromLatin1(icon);
    // Every built-in texture is synthesised by tools/ambience/make_tracks.sh and given away freely.
    t.credit = {QString::fromLatin1(title), QStringLiteral("CC0"), kGenerated, ambienceCreditsPage()};
    t.builtIn = true;
    return t;
}

// A value read through its text form and trimmed: numbers and booleans count where text is expected.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().trimmed();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without exponent or fraction, so an id given as 42 becomes "42". The
        // limit keeps the cast within qint64; other numbers take the 17-digit form, which is
        // enough to tell any two doubles apart.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // Null, arrays, objects and absent keys all read as empty, which fromCatalogJson treats as
        // a missing value.
        return {};
    }
}

// The id becomes part of "<id>.m4a" inside the bed's folder, so a separator in it would point to
// another folder.
bool usableFileName(const QString &id)
{
    return !id.contains(u'/') && !id.contains(u'\\') && id != QLatin1String(".") && id != QLatin1String("..");
}

}  // namespace

QString ambienceBedName(AmbienceBed bed)
{
    return bed == AmbienceBed::music ? QStringLiteral("music") : QStringLiteral("ambient");
}

// Exact and case-sensitive: an unknown name gives none here, whereas fromCatalogJson puts an
// unknown bed into ambient.
std::optional<AmbienceBed> ambienceBedFromName(const QString &name)
{
    if (name == QLatin1String("ambient"))
        return AmbienceBed::ambient;
    if (name == QLatin1String("music"))
        return AmbienceBed::music;
    return std::nullopt;
}

namespace {

// A local static is built on first use, so it is ready even when another static's initialisation
// asks for it.
QString &creditsPage()
{
    static QString page = QStringLiteral("https://velmora.app/credits");
    return page;
}

QList<AmbienceTrack> makeBuiltIns()
{
    return {
        builtIn("rain", "water_drop", "Gentle Rain"),     builtIn("wind", "air", "Wind Howl"),
        builtIn("breeze", "waves", "Soft Breeze"),        builtIn("fireplace", "local_fire_department", "Fireplace"),
        builtIn("forest", "forest", "Forest"),            builtIn("cave", "landscape", "Cave Ambience"),
    };
}

QList<AmbienceTrack> &builtIns()
{
    static QList<AmbienceTrack> tracks = makeBuiltIns();
    return tracks;
}

}  // namespace

QString ambienceCreditsPage() { return creditsPage(); }

void setAmbienceCreditsPage(const QString &address)
{
    creditsPage() = address;
    // Each track holds its own copy of the address, so the list is made anew. References or
    // iterators to single tracks taken before this call are no longer valid.
    builtIns() = makeBuiltIns();
}

const QList<AmbienceTrack> &builtInAmbienceTracks() { return builtIns(); }

std::optional<AmbienceTrack> AmbienceTrack::fromCatalogJson(const QJsonObject &object)
{
    AmbienceTrack t;
    t.id = textOf(object.value(QLatin1String("id")));
    t.file = textOf(object.value(QLatin1String("file")));
    t.credit.license = textOf(object.value(QLatin1String("license")));
    t.credit.author = textOf(object.value(QLatin1String("author")));
    const QJsonValue bytes = object.value(QLatin1String("bytes"));
    // An absent key is allowed and leaves bytes at 0, but null or "12" in quotes throws. The test
    // comes before the one for required keys, so it applies to incomplete entries too.
    if (!bytes.isUndefined() && !bytes.isDouble())
        throw std::runtime_error("\"bytes\" is not a number");
    if (t.id.isEmpty() || t.file.isEmpty() || t.credit.license.isEmpty() || t.credit.author.isEmpty()
        || !usableFileName(t.id))
        return std::nullopt;
    // Any bed other than "music", a missing one included, counts as ambient.
    t.bed = textOf(object.value(QLatin1String("bed"))) == QLatin1String("music") ? AmbienceBed::music
                                                                                   : AmbienceBed::ambient;
    const QString title = textOf(object.value(QLatin1String("title")));
    t.credit.title = title.isEmpty() ? t.id : title;
    t.credit.sourceUrl = textOf(object.value(QLatin1String("source_url")));
    const QString genre = textOf(object.value(QLatin1String("genre")));
    // A blank genre stays unset, so that genreOf uses its fallback and does not show an empty
    // text.
    if (!genre.isEmpty())
        t.genre = genre;
    if (bytes.isDouble()) {
        const double b = bytes.toDouble();
        // Converting a double outside the integer's range is undefined, hence the clamp before the
        // cast. 12.9 becomes 12; a negative size is kept and later treated as unknown.
        t.bytes = std::isfinite(b) ? qint64(std::clamp(std::trunc(b), -9e15, 9e15)) : 0;
    }
    t.sha256 = textOf(object.value(QLatin1String("sha256")));
    t.icon = t.bed == AmbienceBed::music ? QStringLiteral("music_note") : QStringLiteral("spa");
    t.builtIn = false;
    return t;
}

// Matches by id alone. A new built-in track needs its own branch here, or it shows the
// untranslated title from makeBuiltIns.
QString AmbienceTrack::labelOf(const AppLocalizations &l10n) const
{
    if (id == QLatin1String("rain"))
        return l10n.text(L10n::ambienceTrackRain);
    if (id == QLatin1String("wind"))
        return l10n.text(L10n::ambienceTrackWind);
    if (id == QLatin1String("breeze"))
        return l10n.text(L10n::ambienceTrackBreeze);
    if (id == QLatin1String("cave"))
        return l10n.text(L10n::ambienceTrackCave);
    if (id == QLatin1String("fireplace"))
        return l10n.text(L10n::ambienceTrackFireplace);
    if (id == QLatin1String("forest"))
        return l10n.text(L10n::ambienceTrackForest);
    return credit.title;
}

QString AmbienceTrack::genreOf(const AppLocalizations &l10n) const
{
    return genre ? *genre : l10n.text(L10n::nameEffectsGroupNature);
}

QList<AmbienceTrack> parseAmbienceCatalog(const QString &body)
{
    if (body.isEmpty())
        return {};
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error(error.errorString().toStdString());
        // Valid JSON of another shape gives an empty list without a log line, unlike text that
        // does not parse.
        if (!doc.isObject() || !doc.object().value(QLatin1String("tracks")).isArray())
            return {};
        QList<AmbienceTrack> tracks;
        for (const QJsonValue &entry : doc.object().value(QLatin1String("tracks")).toArray()) {
            if (!entry.isObject())
                continue;
            // An entry without a required value costs only itself; an exception leaves the loop
            // and discards the tracks already collected.
            if (std::optional<AmbienceTrack> track = AmbienceTrack::fromCatalogJson(entry.toObject()))
                tracks.append(std::move(*track));
        }
        return tracks;
    } catch (const std::exception &e) {
        logLine(kTrackParseTag, QStringLiteral("parse failed: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

QList<AmbienceTrack> ambienceTracksForBed(AmbienceBed bed, const QList<AmbienceTrack> &catalogue)
{
    QList<AmbienceTrack> tracks;
    for (const AmbienceTrack &t : builtInAmbienceTracks())
        if (t.bed == bed)
            tracks.append(t);
    for (const AmbienceTrack &t : catalogue) {
        if (t.bed != bed)
            continue;
        // Compared with the built-ins of both beds, so a music entry with the id "rain" is dropped
        // as well, although the music bed has no built-in of that name.
        const bool shadowed = !t.id.isEmpty() && std::any_of(builtInAmbienceTracks().begin(), builtInAmbienceTracks().end(),
                                                             [&](const AmbienceTrack &b) { return b.id == t.id; });
        if (!shadowed)
            tracks.append(t);
    }
    return tracks;
}

// When ids repeat, the first in list order wins; in a list from ambienceTracksForBed an earlier
// catalogue entry hides a later one.
std::optional<AmbienceTrack> findAmbienceTrack(const QList<AmbienceTrack> &tracks, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const AmbienceTrack &t : tracks)
        if (t.id == id)
            return t;
    return std::nullopt;
}

QString ambienceDownloadUrl(const QString &catalogUrl, const AmbienceTrack &track)
{
    // "/ambience/catalog-v1.json" with the file "river.m4a" gives "/ambience/river.m4a". Without
    // any slash lastIndexOf returns -1, the prefix is empty and the file stands alone.
    return catalogUrl.left(catalogUrl.lastIndexOf(u'/') + 1) + track.file;
}

QString ambienceTrackSubtitle(const AmbienceTrack &track, bool downloaded, const AppLocalizations &l10n)
{
    QString text = track.genreOf(l10n);
    // A size of 0 or less means unknown and is left out. 5767168 bytes divided by 1048576 shows as
    // 5.5.
    if (!track.builtIn && !downloaded && track.bytes > 0)
        text += QStringLiteral(" \u00b7 ")
                + l10n.text(L10n::catalogSizeMb, QString::number(double(track.bytes) / 1048576.0, 'f', 1));
    return text;
}
