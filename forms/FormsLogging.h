#pragma once

// lcForms ("tesk.forms"): defined in foundation beside the trace switches that open it.
#include "LogCategories.h"
