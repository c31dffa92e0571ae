#pragma once

// The outcome of the launch-time update check. Updates are decided by the desktop update layer; until it
// is consulted the decision is NoUpdate. The router only asks whether it is ForcedUpdate.
enum class AppUpdateDecision { NoUpdate, OptionalUpdate, ForcedUpdate };
