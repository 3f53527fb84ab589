#pragma once

// True on the offscreen and minimal platforms, where no one could press a dialog's button,
// so a modal box would only block.
bool isHeadlessPlatform();
