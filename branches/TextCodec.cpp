#include "branches/TextCodec.h"
