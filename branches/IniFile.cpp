#include "branches/IniFile.h"
