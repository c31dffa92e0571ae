/*
 * Checks the analytics and tracking-permission services by what reaches a fake backend.
 * installRecorder gives the service singleton a backend factory and then calls init, after which
 * events land in a Recorded owned by the test, where assertions read them as plain lists. Tests
 * that install it open a ScopedAppScope first, while sanitize is a static function checked without
 * scope or backend. The permission test uses the same recorder to see the single user property
 * sent when the flow settles.
 */
#include "core/analytics/analytics_service.h"
#include "core/analytics/att_service.h"
#include "core/state/app_scope.h"

#include <QDate>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
struct Recorded {
    QList<QPair<QString, AnalyticsParams>> events;
    QList<QPair<QString, std::optional<QString>>> properties;
};
class RecordingBackend : public AnalyticsBackend
{
public:
    explicit RecordingBackend(Recorded &r) : m_r(r) {}
    void logEvent(const QString &name, const AnalyticsParams &params) override { m_r.events.append({name, params}); }
    void setUserId(const std::optional<QString> &) override {}
    void setUserProperty(const QString &name, const std::optional<QString> &value) override
    {
        m_r.properties.append({name, value});
    }

private:
    Recorded &m_r;
};

// The factory captures r by reference and the backend keeps that reference, so r must stay alive
// while anything may still be logged. The factory is set before init, the call after which the
// service is expected to use it.
Recorded &installRecorder(Recorded &r)
{
    AnalyticsService::instance().setBackendFactory([&r] { return std::make_unique<RecordingBackend>(r); });
    AnalyticsService::instance().init();
    return r;
}
} // namespace

TEST(Analytics, InertWithoutABackend)
{
    ScopedAppScope scope;
    AnalyticsService &service = AnalyticsService::instance();
    service.init();
    EXPECT_FALSE(service.isActive());
    // With no factory set there is nowhere to send these, and the test passes as long as all three
    // calls return without failing.
    service.logEvent(QStringLiteral("x"), {{QStringLiteral("a"), 1}});
    service.setUserId(QStringLiteral("u"));
    service.setUserProperty(QStringLiteral("p"), QStringLiteral("v"));
}

TEST(Analytics, SanitizeKeepsOrderDropsAbsentAndConvertsBooleansAndObjects)
{
    const AnalyticsParams out = AnalyticsService::sanitize({{QStringLiteral("b"), true},
                                                            {QStringLiteral("gone"), QVariant()},
                                                            {QStringLiteral("n"), 2.5},
                                                            {QStringLiteral("f"), false},
                                                            {QStringLiteral("s"), QStringLiteral("t")},
                                                            {QStringLiteral("d"), QDate(2026, 1, 2)},
                                                            {QStringLiteral("l"), QStringList{"a", "b"}}});
    // Seven pairs go in and the one with an invalid QVariant is dropped, so later entries move up:
    // n lands at index 1, f at 2, d at 4 and l at 5.
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(out[0], (QPair<QString, QVariant>(QStringLiteral("b"), 1)));
    EXPECT_EQ(out[1].first, QStringLiteral("n"));
    EXPECT_EQ(out[2].second, QVariant(0));
    EXPECT_EQ(out[4].second.typeId(), QMetaType::QString);
    EXPECT_EQ(out[4].second.toString(), QStringLiteral("2026-01-02"));
    EXPECT_EQ(out[5].second.toString(), QStringLiteral("[a, b]"));
    EXPECT_TRUE(AnalyticsService::sanitize({{QStringLiteral("x"), QVariant()}}).isEmpty());
}

TEST(Analytics, EventMethodsSendTheirNamesAndOptionalMembersOnlyWhenGiven)
{
    ScopedAppScope scope;
    Recorded r;
    installRecorder(r);
    AnalyticsService &a = AnalyticsService::instance();
    a.logResolveNovelUrl(true);
    a.logTtsStart(QStringLiteral("k"), 3, QStringLiteral("e"), std::nullopt, 1.5);
    a.logSignUp();
    a.logRateStoreOpened(QStringLiteral("linux"), QStringLiteral("web"), false, QVariant());
    ASSERT_EQ(r.events.size(), 4);
    EXPECT_EQ(r.events[0].first, QStringLiteral("resolve_novel_url"));
    EXPECT_EQ(r.events[0].second, (AnalyticsParams{{QStringLiteral("success"), 1}}));
    // The absent fourth argument leaves no key behind, so five arguments give four parameters and
    // speed stays last.
    EXPECT_EQ(r.events[1].second.size(), 4);
    EXPECT_EQ(r.events[1].second.last(), (QPair<QString, QVariant>(QStringLiteral("speed"), 1.5)));
    EXPECT_EQ(r.events[2].second, (AnalyticsParams{{QStringLiteral("method"), QStringLiteral("password")}}));
    EXPECT_EQ(r.events[3].second.size(), 3) << "an absent fixed member is cleaned away";
}

TEST(TrackingPermission, ResolvesOnceAsNotDetermined)
{
    ScopedAppScope scope;
    Recorded r;
    installRecorder(r);
    AttService &att = AttService::instance();
    QSignalSpy resolved(&att, &AttService::resolved);
    EXPECT_FALSE(att.isResolved());
    // The request answers Authorized without settling anything: the status after the skipped flow
    // is still NotDetermined, and the signal has fired once in all.
    EXPECT_EQ(AttFlow::requestWithPrePrompt(), TrackingAuthorization::Authorized);
    att.markFlowSkipped();
    EXPECT_EQ(att.status(), TrackingAuthorization::NotDetermined);
    EXPECT_EQ(resolved.count(), 1);
    ASSERT_EQ(r.properties.size(), 1);
    EXPECT_EQ(r.properties[0].first, QStringLiteral("att_status"));
    EXPECT_EQ(r.properties[0].second, QStringLiteral("not_determined"));
}
