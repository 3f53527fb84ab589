#pragma once

// lcWindows ("tesk.windows"): defined in foundation beside the trace switches that open it.
#include "LogCategories.h"
