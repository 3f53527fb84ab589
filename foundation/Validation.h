#pragma once

#include "FglTypes.h"

#include <QString>

namespace Fgl {

// Whether text is acceptable input for a field of the given type. Lenient: CONSTRUCT
// operators for integer types, thousands separators in numbers, any text for character
// types. format is the field's USING format; only DATE uses it.
bool isValidForType(Fgl::DataType type, QString text, QString format);

} // namespace Fgl
