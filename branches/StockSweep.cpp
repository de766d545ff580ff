#include "branches/StockSweep.h"
