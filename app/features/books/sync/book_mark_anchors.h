#pragma once

#include "features/books/seams/book_reader_links.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;

// Where a highlight lies in a section text: offsets in UTF-16 code units.
struct MarkPlace
{
    int sectionIdx = 0;
    int start = 0;
    int end = 0;
    bool operator==(const MarkPlace &) const = default;
    // "MarkPlace(3, 120–164)"
    QString toString() const;
};

// Finds a highlight's snippet again in another copy's texts: in its own section nearest its old start, else
// at the start of the next section, else at the last occurrence in the previous one. Nothing for a blank
// snippet or no occurrence.
std::optional<MarkPlace> reanchorMark(int sectionIdx, int start, int end, const QString &snippet,
                                      const QList<std::optional<QString>> &sections);

// Highlights that reached this device from a copy with another text revision are moved onto this device's
// text (their own revision then cleared). A highlight whose snippet is not found stays as it is and is not
// searched again in this run of the program, until either revision changes. UI thread only.
class LiveBookMarkAnchors : public BookMarkAnchors
{
public:
    explicit LiveBookMarkAnchors(std::function<AppDatabase &()> db);

    // The highlights placed (for one book, or every book with an empty key).
    QCoro::Task<int> reanchorMarks(QString bookKey);
    QCoro::Task<> reanchor(QString bookKey) override;

    // Tests: section reads so far, and forgetting the misses.
    static int sectionReads();
    static void resetForTests();

private:
    std::function<AppDatabase &()> m_db;
};
