#pragma once

// A text file that reaches up into the walk: the layering check must refuse it.
#include "engine/walk/RenameWalk.h"
