#include "quality/measures.h"
#include "ranking/ranks.h"
