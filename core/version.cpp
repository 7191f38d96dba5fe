// The texts built from the version.
#include "core/version.h"

std::string MessageTearLine() { return "--- DIALFEE, version: " + std::string(kVersionText); }

std::string RightsNotice() {
  return "DIALFEE " + std::string(kVersionText) +
         " - telephone cost calculator for FidoNet systems - freeware";
}
