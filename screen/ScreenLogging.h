#pragma once

// lcScreen ("tesk.screen"): defined in foundation beside the trace switches that open it.
#include "LogCategories.h"
