// Boardlift's executable: everything happens in start::main.
#include "start/entry.h"

int main(int argc, char** argv) { return start::main(argc, argv, start::load_main_part); }
