/* Converted to D from t.h by quillan */
module t;
//C     typedef unsigned int UINT;
extern (C):
alias uint UINT;
//C     UINT count;
uint count;
//C     enum Mode { OFF, ON };
enum Mode
{
    OFF,
    ON,
}
//C     enum Mode mode;
int mode;
