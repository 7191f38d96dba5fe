// LINEJOIN: joins the history files and logs of several mailer lines into one.
#include <cstdio>

int main() {
  // Until the combining run is built, say so rather than end as if the files were joined.
  std::fputs("LINEJOIN is not available yet\n", stderr);
  return 1;
}
