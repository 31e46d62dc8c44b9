/* Converted to D from x.htm by quillan */
module x;
