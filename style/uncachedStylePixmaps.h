#pragma once

// Turns off the pixmap cache the style draws through, for the whole client. Qt 6.4's cache keeps
// the name of every pixmap it ever held, also after clear(), and the style names its pixmaps
// after the palette: each form gets palettes of its own, so each form opened added names that
// stayed for the rest of the run. Such names never met a second form, so the cache saved only
// repaints of one form; icons loaded from SVG files are now rendered at each paint, which costs
// a fraction of a millisecond per icon. GUI thread, after the application object exists.
void uncachedStylePixmaps();
