/* A library whose loading writes a large relocated range: a read-only table of pointers that the
   dynamic loader fills in and then protects (the machine tests load it under a LibraryLoadWarmer). */
static int anchor;
int* const korvan_relocated_table[65536] = {[0 ... 65535] = &anchor};
