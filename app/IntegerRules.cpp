#include "app/IntegerRules.h"
