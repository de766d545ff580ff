#include "branches/FirebirdClient.h"
