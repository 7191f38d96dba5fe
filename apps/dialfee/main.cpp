// DIALFEE: telephone cost calculator for a FidoNet mail system.
#include "shell/startup.h"

int main(int argc, char** argv) { return DialfeeMain(argc, argv); }
