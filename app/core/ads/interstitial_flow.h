#pragma once

#include <QString>
#include <functional>

// The one road by which the reader shows an interstitial: the user switch, the pacing rule, a loaded ad, then
// the ad counts as shown and shows. With ads off for every user here, it finishes at its first step.
// `onComplete` runs exactly once.
void runInterstitialWithPrePrompt(const QString &source, std::function<void()> onComplete);
