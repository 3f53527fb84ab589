/*
 * Tests a state by direct comparison; any other value gives false.
 */
#include "DialogStates.h"

#include "FglTypes.h"

namespace DialogStates {

bool isArrayState(int state)
{
    return state == Fgl::DISPLAYARRAY || state == Fgl::INPUTARRAY;
}

} // namespace DialogStates
