/* Converted to D from x.h by quillan */
module x;
/* café, naïve, € … ™   */
/* café € 😀 */
//C     #define S "é" /* Ã( â‚ */
/* í € À¯ ô€€ ø */
