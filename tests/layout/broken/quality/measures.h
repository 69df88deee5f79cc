#pragma once
#include "ranking/ranks.h"
