#pragma once

// Qt's style sheet style keeps what it worked out for each object (its rules, and what they
// draw with) in caches that every style sheet style shares. Objects it does not style itself,
// such as a combo box's popup and the viewports of scroll areas, still get entries there, and
// nothing removes those when the object goes: in a form under a style sheet each combo box
// left about 1 KiB for the rest of the run. Qt frees the caches only with its last style sheet
// style, and the client always has one.
namespace TESK {

// Empties those caches; they are built again from the live widgets' style sheets when next
// drawn. For a quiet moment, such as after a connection's close. False when no widget has a
// style sheet style (then there are no caches to empty).
bool releaseStyleSheetCaches();

} // namespace TESK
