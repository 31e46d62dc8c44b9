// Basic blocks of function bodies.
#pragma once

void block_module_init();
