// The backend in use.
#include "screen/backend.h"

#include <utility>

namespace {

std::unique_ptr<Backend>& TheBackend() {
  static std::unique_ptr<Backend> backend;
  return backend;
}

// Read by the signal handlers, so a plain pointer beside the owner.
Backend* volatile signalBackend = nullptr;

}  // namespace

void SetBackend(std::unique_ptr<Backend> backend) {
  signalBackend = backend.get();
  TheBackend() = std::move(backend);
}

Backend* CurrentBackend() { return TheBackend().get(); }

void LeaveBackendForSignal() {
  if (Backend* backend = signalBackend) backend->Leave();
}
