// The public interface of this layer: one header per class or module, gathered here for the
// application.
#pragma once

#include "views/container.h"
#include "views/dirlist.h"
#include "views/lay.h"
#include "views/listcycle.h"
#include "views/photo.h"
#include "views/subtask.h"
#include "views/thumbnail.h"
