#pragma once

// lcShell ("tesk.shell"): defined in foundation beside the trace switches that open it.
#include "LogCategories.h"
