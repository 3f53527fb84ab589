#pragma once

// lcArrays ("tesk.arrays"): defined in foundation beside the trace switches that open it.
#include "LogCategories.h"
