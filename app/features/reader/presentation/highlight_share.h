#pragma once

#include <QImage>
#include <QRgb>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

// The card's body colour when a highlight's colour key names no colour.
inline constexpr QRgb kHighlightShareFallbackColor = 0xFFD4A574;

// Shortens a passage in its middle so that it fits: keeps the first and last tokens around " […] ". Tokens are
// words with their following white space, or user-perceived characters for fewer than 8 words or a text of
// long runs without spaces (more than 24 UTF-16 units a word). Fewer than 3 tokens: the text unchanged. At
// least one token is always dropped; when even two kept tokens do not fit, those two are returned anyway.
QString elideExcerptMiddle(const QString &text, const std::function<bool(const QString &)> &fits);

// "Ch. 12", or "Ch. 12 · Title" when the trimmed title is not empty.
QString highlightShareChapterLabel(int chapterIdx, const std::optional<QString> &chapterTitle);

// The colour of a highlight's key, 0xFFD4A574 when the key names none.
QRgb highlightShareColor(const QString &colorKey);

// Where the card's cover comes from: a local file or a network address; none for no cover.
struct HighlightShareCover {
    QString localFile;
    QString networkUrl;
    bool operator==(const HighlightShareCover &) const = default;
};

// The cover of an owner's card: the book directory's own cover first, then the CDN address, then the stored
// address. The card leaves the device, and a synced or restored row may name any file: a local path is used
// only when it lies inside the app's cover or book stores and exists; "http(s)://" goes to the network.
std::optional<HighlightShareCover> resolveHighlightShareCover(const QString &key, const QString &coverUrl,
                                                              const QString &cdnCoverUrl = QString());

// A card image written as PNG under `fileName` inside a fresh private (0700) temporary directory, never under
// a fixed name in the shared one where another user could plant a link. The directory goes with the returned
// object; `path` is empty when the image could not be written.
struct PrivateCardFile {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};
PrivateCardFile writePrivateCardPng(const QImage &image, const QString &fileName);

// One share at a time: a second press while a share is on its way does nothing.
class ShareOnce
{
public:
    bool begin()
    {
        if (m_busy)
            return false;
        m_busy = true;
        return true;
    }
    void end() { m_busy = false; }
    bool busy() const { return m_busy; }

private:
    bool m_busy = false;
};
