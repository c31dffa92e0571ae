#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

class PreferenceStore;

// One public-domain site of the free-sources sheet.
struct FreeSource {
    QString id;          // names its address setting: "free_source_url_" + id
    QString name;        // shown as is in every language
    QString description; // the part before " · "
    QString siteAddress; // absolute, from the setting
    std::optional<QString> route;
    QString badge;

    // description + " · " + the site's host (Lit2Go shows its path too).
    QString subtitle() const;
    // The in-app route, else the in-app browser at the site in book-download mode.
    QString location() const;
};

enum class FreeSourceVariant { ebooks, audiobooks, comics };

// The sources of a variant, their addresses read from `store` (a setting that is not a full http(s) address
// keeps the default); `store` may be null.
QList<FreeSource> freeSources(FreeSourceVariant variant, const PreferenceStore *store);
