// C++ exception handling.
#pragma once

void eh_startup();
