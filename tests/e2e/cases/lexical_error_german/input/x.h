
	int;
