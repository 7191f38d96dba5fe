// LINEJOIN: joins the history files and logs of several mailer lines into one.
#include "core/process.h"

int main() {
  OpenStandardDescriptors();
  return 0;
}
