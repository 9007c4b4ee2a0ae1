#pragma once
// The decoded texture record lives with the scenes that carry it.

#include "client/world/texture_image.h"
