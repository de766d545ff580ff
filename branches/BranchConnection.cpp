#include "branches/BranchConnection.h"
