#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class AppLocalizations;

// The two sound beds; everything that walks both walks them in this order.
enum class AmbienceBed { ambient, music };
inline constexpr AmbienceBed kAmbienceBeds[] = {AmbienceBed::ambient, AmbienceBed::music};
// "ambient" or "music": the bed's folder and its name in QML.
QString ambienceBedName(AmbienceBed bed);
std::optional<AmbienceBed> ambienceBedFromName(const QString &name);

struct AmbienceCredit {
    QString title;
    QString license;
    QString author;
    QString sourceUrl;  // may be empty
    bool operator==(const AmbienceCredit &) const = default;
};

// One track of a bed: a built-in asset or a catalogue file, downloaded before it plays.
struct AmbienceTrack {
    QString id;
    AmbienceBed bed = AmbienceBed::ambient;
    QString file;  // built-in: the resource path; catalogue: the file name in the catalogue's folder
    QString icon;  // the icon font's name
    AmbienceCredit credit;
    bool builtIn = false;
    std::optional<QString> genre;
    qint64 bytes = 0;
    QString sha256;  // lower-case hex; empty: not verified
    bool operator==(const AmbienceTrack &) const = default;

    // A catalogue entry, or none when a required key is empty or the id cannot be a file name. Throws
    // std::runtime_error for a "bytes" that is not a number (the caller drops the whole document).
    static std::optional<AmbienceTrack> fromCatalogJson(const QJsonObject &object);
    // The built-in tracks by their catalogue text; any other by its credit title.
    QString labelOf(const AppLocalizations &l10n) const;
    // The genre, or the catalogue's "Nature".
    QString genreOf(const AppLocalizations &l10n) const;
};

// The six ambient tracks shipped with the program (the music bed has none).
const QList<AmbienceTrack> &builtInAmbienceTracks();
// Where the maker's credits for the generated tracks are (the built-ins' source address); set once at start-up
// from the settings.
QString ambienceCreditsPage();
void setAmbienceCreditsPage(const QString &address);

// The tracks of a catalogue body: empty for an empty body, a document of another shape or one that fails to
// decode or convert (the last two log "[AmbienceCatalog] parse failed: ").
QList<AmbienceTrack> parseAmbienceCatalog(const QString &body);

// A bed's selectable tracks: its built-ins, then the catalogue's tracks of that bed in catalogue order, except
// those sharing an id with any built-in track.
QList<AmbienceTrack> ambienceTracksForBed(AmbienceBed bed, const QList<AmbienceTrack> &catalogue);
// The first track with that id, or none (an empty id never matches).
std::optional<AmbienceTrack> findAmbienceTrack(const QList<AmbienceTrack> &tracks, const QString &id);

// The catalogue's folder (up to and including the last "/" of its address) followed by the track's file.
QString ambienceDownloadUrl(const QString &catalogUrl, const AmbienceTrack &track);

// The subtitle of a track row: its genre and, for a catalogue track not yet downloaded with a known size,
// " · " and the size in megabytes with one decimal.
QString ambienceTrackSubtitle(const AmbienceTrack &track, bool downloaded, const AppLocalizations &l10n);
