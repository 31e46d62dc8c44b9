/* Converted to D from x.h by quillan */
module x;

//C     	int;
