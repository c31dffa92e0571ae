#pragma once

#include <QString>

// The texts of the browser upload page, in the application's language.
struct WifiTransferPageStrings {
    QString lang;
    QString eyebrow;
    QString title;
    QString titleItalic;
    QString dropHint;
    QString choose;
    QString formats;
    QString session;
    QString footer;
    QString sending;
    QString importing;
    QString done;
    QString duplicate;
    QString failed;
    QString skipped;
    QString lost;
};

// The text HTML-escaped (& < > " ' and / as entities).
QString htmlEscape(const QString &text);
// The one self-contained page a browser gets: inline style and script, nothing loaded from elsewhere; files
// dropped or picked are sent one at a time with PUT to "<page>/upload", then followed through "<page>/state"
// until each is final. Pure.
QString buildWifiTransferPage(const WifiTransferPageStrings &strings);
