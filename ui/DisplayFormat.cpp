#include "ui/DisplayFormat.h"
