/* Uses a typedef name and an enum tag as types of file-scope variables. */
typedef unsigned int UINT;
UINT count;
enum Mode { OFF, ON };
enum Mode mode;
