#include "branches/FirebirdConnection.h"
