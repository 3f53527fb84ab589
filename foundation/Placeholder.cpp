// Returns 0 whatever the state of the program and changes nothing.
int teskPlaceholder() { return 0; }
