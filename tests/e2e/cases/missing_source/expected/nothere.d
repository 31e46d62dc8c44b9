/* Converted to D from nothere.h by quillan */
module nothere;
