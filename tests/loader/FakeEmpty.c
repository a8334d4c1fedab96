/* A lone function that takes no arguments and returns zero. */
int kordo_fake_empty_anchor(void) { return 0; }
