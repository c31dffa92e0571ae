/*
 * Checks how the picker's list is built from a catalogue, custom sources, starred hosts and a
 * per-host search plan. The two helpers make small records, and the test flattens each resulting
 * entry into its host plus marks, so order, membership and flags are compared in one string list.
 * The filter cases run on the same input, so a difference between them comes from the filter text
 * alone.
 */
#include "features/discover/screens/search_source_picker_model.h"

#include <gtest/gtest.h>

namespace {

SourceModel source(const QString &host, const QString &name, const QString &status = "ok", bool top = false)
{
    SourceModel s;
    s.host = host;
    s.baseUrl = "https://" + host + "/";
    s.displayName = name;
    s.status = status;
    s.isTop = top;
    return s;
}

PlanEntry plan(const QString &host, ClientSearchMode mode)
{
    PlanEntry p;
    p.host = host;
    p.mode = mode;
    return p;
}

} // namespace

TEST(SearchPickerEntries, StatusUnsupportedCustomOrderAndFilter)
{
    const QList<SourceModel> catalogue{source("beta.example", "Beta"),
                                       source("down.example", "Down", "down"),
                                       source("ns1.example", "Quiet"),
                                       source("ns2.example", "Starred Quiet"),
                                       source("top.example", "Top A", "ok", true),
                                       source("zeta.example", "zeta")};
    const QList<CustomSource> custom{CustomSource{"https://www.beta.example/", QString("My Beta")},
                                     CustomSource{"https://mine.example/", std::nullopt}};
    const QSet<QString> favorites{"ns2.example", "down.example", "zeta.example"};
    const auto plans = [](const QString &host) -> std::optional<PlanEntry> {
        // A host without a plan still counts as searchable: top and zeta get nullopt here and are
        // listed unmarked.
        if (host.startsWith("ns"))
            return plan(host, ClientSearchMode::unsupported);
        return host == "beta.example" ? std::optional(plan(host, ClientSearchMode::http)) : std::nullopt;
    };
    auto hosts = [&](const QString &filter) {
        QStringList out;
        // Marks: ! unsupported, * custom, ^ top.
        for (const SearchPickerEntry &e : searchPickerEntries(catalogue, custom, favorites, plans, filter))
            out << e.host + (e.unsupported ? "!" : "") + (e.custom ? "*" : "") + (e.top ? "^" : "");
        return out;
    };
    // Never a status other than "ok" (starred or not); unsupported only while starred; the custom source of a
    // catalogue host is the catalogue's entry; favourites, then top, then names ignoring case.
    EXPECT_EQ(hosts(""), (QStringList{"ns2.example!", "zeta.example", "top.example^", "beta.example", "mine.example*"}));
    // The filter is trimmed and ignores case, so "  MINE " finds mine.example.
    EXPECT_EQ(hosts("  MINE "), QStringList{"mine.example*"});
    // Both quiet names match, but ns1 is unstarred and stays out.
    EXPECT_EQ(hosts("Quiet"), QStringList{"ns2.example!"});
    EXPECT_TRUE(hosts("nothing here").isEmpty());
    // Unstarred, the unsearchable source leaves the list.
    EXPECT_FALSE(searchPickerEntries(catalogue, custom, {}, plans, "").first().unsupported);
}
