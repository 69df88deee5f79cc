#pragma once
#include "common/lanes.h"
#include "ranking/ranks.h"
