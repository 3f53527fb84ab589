#pragma once

// lcProtocol ("tesk.protocol"): defined in foundation beside the trace switches that open it.
#include "LogCategories.h"
