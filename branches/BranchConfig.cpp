#include "branches/BranchConfig.h"
