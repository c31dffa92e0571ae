#pragma once

#include "core/app_update/desktop/desktop_updater.h"
#include "core/network/api_server_pool.h"
#include "core/router/nav_prefs.h"
#include "core/theme/accent.h"
#include "core/theme/theme_mode.h"

#include <QList>
#include <QString>
#include <optional>

struct AppAuthState;
struct AppVersionInfo;
struct WhatsNewRelease;

// The hub's first row: "Sign in / Register" for a guest (also while the account is loading or failed), else the
// trimmed nickname, else the e-mail, else "Account".
QString settingsAccountTitle(const AppAuthState &auth, const QString &nickname);
QString settingsAccountSubtitle(const AppAuthState &auth);

// The appearance row's line: the theme mode, the accent's name unless it is the default gold, "AMOLED black" and
// "E-ink high contrast" when on, joined by " · ".
QString appearanceSummary(AppThemeModeValues::Mode mode, const AccentChoice &accent, bool amoled, bool eink);

// "1.2.0", or "1.2.0 (45)" with a build number.
QString appVersionDisplay(const AppVersionInfo &info);

// The "Check for updates" row's line by the updater's state; empty for none.
QString desktopUpdateSubtitle(const DesktopUpdateState &state, const std::optional<AppVersionInfo> &version);
// The row takes taps unless a check, download, verification or install runs without a manifest.
bool desktopUpdateRowEnabled(const DesktopUpdateState &state);

// The server tag of the version label: "S·custom" with an override, "S<n>" for the n-th server of a pool of more
// than one whose address is the configured one, else none.
std::optional<QString> apiServerTag(const std::optional<QString> &baseUrlOverride, const QList<ApiServer> &servers,
                                    const QString &configuredBaseUrl);
// "Version 1.2.0", then "  ·  " and the tag when there is one; empty without a version.
QString appVersionLabel(const std::optional<AppVersionInfo> &version, const std::optional<QString> &tag);

// The release the what's-new row opens on: the one of the running version, else the first; none for no releases.
std::optional<int> whatsNewStartIndex(const QList<WhatsNewRelease> &releases, const QString &runningVersion);
