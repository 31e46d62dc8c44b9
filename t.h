/* Calls a template whose T no argument can supply, then declares a variable. */
template<class T> T make();
void u() { make(); }
int after;

