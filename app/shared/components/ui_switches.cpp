#include "shared/components/merged_reader_stop.h"
#include "shared/components/screen_reader_walk.h"
#include "shared/components/ui_switches.h"

#include <algorithm>

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "core/theme/interface_fonts.h"

#include <QAccessible>
#include <QQmlEngine>

#include "shared/components/ambient_ticker.h"
#include "shared/components/busy_arc.h"
#include "shared/components/app_notices.h"
#include "shared/components/component_rules.h"
#include "shared/components/cover_source_chain.h"
#include "shared/components/cover_wall.h"
#include "shared/components/cover_zoom.h"
#include "shared/components/detail_chrome_scroll.h"
#include "shared/components/generated_book_cover.h"
#include "shared/components/image_viewer_controller.h"
#include "shared/components/motion_clock.h"
#include "shared/components/notification_count.h"
#include "shared/components/now_playing.h"
#include "shared/components/ondrel_mascot_item.h"
#include "shared/components/glyph_outline_item.h"
#include "shared/components/pull_actions_controller.h"
#include "shared/components/rounded_picture.h"
#include "shared/components/scope_markers.h"
#include "shared/components/strip_anchor.h"
#include "shared/components/tiled_strip_image.h"

extern void qml_register_types_Velmora_Components();

namespace {

// One watch for the process tells whichever switches are in force. It is installed from its own static's
// constructor, which makes Qt's process-wide observer list first, so at exit the watch goes (and leaves the list)
// before the list does; the scopes that hold the switches may end after both.
class AccessibilityWatch : public QAccessible::ActivationObserver
{
public:
    AccessibilityWatch() { QAccessible::installActivationObserver(this); }
    ~AccessibilityWatch() override { QAccessible::removeActivationObserver(this); }
    AccessibilityWatch(const AccessibilityWatch &) = delete;
    AccessibilityWatch &operator=(const AccessibilityWatch &) = delete;

    void accessibilityActiveChanged(bool active) override
    {
        if (UiSwitches *switches = AppScope::instance().find<UiSwitches>())
            switches->setScreenReader(active);
    }
};

void watchAccessibility()
{
    static AccessibilityWatch watch;
}

} // namespace

std::unique_ptr<UiSwitches> UiSwitches::create(AppScope &)
{
    return std::unique_ptr<UiSwitches>(new UiSwitches());
}

UiSwitches::UiSwitches() : m_screenReader(QAccessible::isActive())
{
    watchAccessibility();
}

void UiSwitches::setScreenReader(bool v)
{
    if (m_screenReader == v)
        return;
    m_screenReader = v;
    emit changed();
}

UiSwitches &UiSwitches::instance()
{
    return AppScope::instance().get<UiSwitches>();
}

UiSwitches *UiSwitches::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<UiSwitches>();
}

void UiSwitches::setAnimationsDisabled(bool v)
{
    if (m_animationsDisabled == v)
        return;
    m_animationsDisabled = v;
    emit changed();
}

void UiSwitches::setLiteTier(bool v)
{
    if (m_liteTier == v)
        return;
    m_liteTier = v;
    emit changed();
}

void UiSwitches::setNavChromeCollapsed(bool v)
{
    if (m_navChromeCollapsed == v)
        return;
    m_navChromeCollapsed = v;
    emit changed();
}

void UiSwitches::setWindowTopInset(int v)
{
    v = std::max(0, v);
    if (m_windowTopInset == v)
        return;
    m_windowTopInset = v;
    emit changed();
}

namespace {
// The module's own QML files reach its C++ types through this import: on Qt 6.4 the implicit import of a
// module's directory does not bring the module's C++ types, and a file importing its own module makes an
// import cycle that fails to resolve types now and then.
constexpr const char *kImplUri = "VelmoraComponentsImpl";

template <class T>
void registerImplType(const char *name)
{
    qmlRegisterType<T>(kImplUri, 1, 0, name);
}

template <class T>
void registerImplSingleton(const char *name)
{
    qmlRegisterSingletonType<T>(kImplUri, 1, 0, name, [](QQmlEngine *e, QJSEngine *j) -> QObject * {
        return T::create(e, j);
    });
}
} // namespace

void registerComponentsQml()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qml_register_types_Velmora_Components();
    registerImplType<AdaptiveSheetScope>("AdaptiveSheetScope");
    registerImplType<StripPanelScope>("StripPanelScope");
    registerImplType<SideStripScope>("SideStripScope");
    registerImplType<CoverSourceChain>("CoverSourceChain");
    registerImplType<GeneratedBookCover>("GeneratedBookCover");
    registerImplType<RoundedPicture>("RoundedPicture");
    registerImplType<DetailChromeScroll>("DetailChromeScroll");
    registerImplType<ImageViewerController>("ImageViewerController");
    registerImplType<TiledStripImage>("TiledStripImage");
    registerImplType<CoverWall>("CoverWall");
    registerImplType<OndrelMascotItem>("OndrelMascotItem");
    registerImplType<AmbientTime>("AmbientTime");
    registerImplType<BusyArc>("BusyArc");
    registerImplType<GlyphOutlineItem>("GlyphOutlineItem");
    registerImplType<PullActionsController>("PullActionsController");
    registerImplType<NowPlayingModel>("NowPlayingModel");
    registerImplType<MergedReaderStop>("MergedReaderStop");
    qmlRegisterUncreatableType<MotionGate>(kImplUri, 1, 0, "Motion", QStringLiteral("Motion is an attached type"));
    qmlRegisterSingletonType<ComponentRules>(kImplUri, 1, 0, "ComponentRules",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * { return new ComponentRules; });
    qmlRegisterSingletonType<NavigationQml>(kImplUri, 1, 0, "Navigation",
                                            [](QQmlEngine *, QJSEngine *) -> QObject * { return new NavigationQml; });
    registerImplSingleton<CoverZoomRegistry>("CoverZoom");
    registerImplSingleton<StripAnchor>("StripAnchor");
    registerImplSingleton<UiSwitches>("UiSwitches");
    qmlRegisterSingletonType<ScreenReaderWalk>(kImplUri, 1, 0, "ScreenReaderWalk",
                                                [](QQmlEngine *, QJSEngine *) -> QObject * { return new ScreenReaderWalk; });
    registerImplSingleton<AppNotices>("AppNotices");
    registerImplSingleton<UnreadNotifications>("UnreadNotifications");
    // The shared views draw their icons from the Material Icons font (by ligature name).
    loadInterfaceFonts();
}
