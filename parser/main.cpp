// The executable's entry: the console-control hook is in place before the
// program driver runs, and removed when the process exits.
#include <cstdlib>

#include "foundation/util.h"
#include "parser/nwc.h"

int main(int argc, char **argv)
{
    console_ctrl_install();
    atexit(console_ctrl_uninstall);
    return nwc_main(argc, argv);
}
