// This layer has no modules yet.
#include "service/service.h"
