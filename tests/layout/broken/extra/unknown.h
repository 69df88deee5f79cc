#include "../common/lanes.h"
