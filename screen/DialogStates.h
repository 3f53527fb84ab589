#pragma once

// What the input engine asks of a dialog state (Fgl::State), in the screen handler and in the
// replies alike.
namespace DialogStates {

// True for the two array dialogs, DISPLAY ARRAY and INPUT ARRAY.
bool isArrayState(int state);

} // namespace DialogStates
