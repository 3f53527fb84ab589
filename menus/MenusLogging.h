#pragma once

// lcMenus ("tesk.menus"): defined in foundation beside the trace switches that open it.
#include "LogCategories.h"
