// This layer has no modules yet.
#include "imagelib/imagelib.h"
