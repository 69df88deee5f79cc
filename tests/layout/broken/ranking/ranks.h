#pragma once
#include "input/panels.h"
