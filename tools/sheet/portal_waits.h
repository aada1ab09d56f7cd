#pragma once
// The waits of the sheet runs between a press on the portal and a look at its answer. With the
// "fixed" wait mode they are the whole pauses; with "ready" they end as soon as the portal has
// answered, the pause being the upper bound.
#include "app/app.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace formiqa {

// Whether a configuration's wait mode is "fixed", the whole pauses.
inline bool fixedWaits(const std::string& waitMode) { return waitMode == "fixed"; }

// Before each look at the answer to a press made while page `pressedSeq` was shown: "fixed", 600
// ms; "ready", until a newer page reports (at most 600 ms), and once one has, a short pause.
void pauseBeforeLook(App& app, bool fixed, int64_t pressedSeq);

// Asks `look` until it answers true, within `limit`: "fixed", once, after the whole `limit`;
// "ready", at once and then every 200 ms, the last time when `limit` has passed. Answers the
// last look's answer.
bool lookWithin(bool fixed, std::chrono::milliseconds limit, const std::function<bool()>& look);

}  // namespace formiqa
