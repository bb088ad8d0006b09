// This layer has no modules yet.
#include "views/views.h"
