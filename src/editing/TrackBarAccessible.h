// What assistive technology learns of a TTrackBar2, which draws itself: a slider with its name,
// its position as the value and its range.
#pragma once

namespace marten {

// Makes every TTrackBar2 answer as a slider; once per process is enough, more is harmless.
// GUI thread.
void InstallTrackBarAccessibility();

}  // namespace marten
