#pragma include_alias("old.h", "new.h")
#include "once.h"
#include "once.h"
#include "old.h"
