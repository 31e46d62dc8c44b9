#include <os_types.h>
