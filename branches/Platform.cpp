#include "branches/Platform.h"
