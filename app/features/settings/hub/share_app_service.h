#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <optional>

// The texts with which a reader recommends the application or a novel. This desktop build has no share sheet:
// the text goes to the clipboard and a snack bar says so.
class ShareAppService
{
public:
    // The product's web page that ends both texts.
    static inline const QString kWebPage = QStringLiteral("https://velmora.app");

    struct Share {
        QString text;
        QString subject;
    };
    static Share appShare();
    // Title; "by " and the trimmed author when not blank; a blank line and the source when there is one; a blank
    // line and "Read it on Velmora: " with the web page.
    static Share novelShare(const QString &title, const QString &author, const QString &sourceUrl);

    // Copies the text and shows "Copied to clipboard". The origin is kept for platforms whose sheet needs an
    // anchor; here it is unused.
    static void shareApp(std::optional<QRectF> origin = std::nullopt);
    static void shareNovel(const QString &title, const QString &author, const QString &sourceUrl,
                           std::optional<QRectF> origin = std::nullopt);

private:
    static void hand(const Share &share);
};
