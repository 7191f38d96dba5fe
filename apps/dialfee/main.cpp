// DIALFEE: telephone cost calculator for a FidoNet mail system.
#include "core/process.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  return DialfeeMain(argc, argv);
}
