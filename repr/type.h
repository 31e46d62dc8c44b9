// Types.
#pragma once

void typenode_module_init();
