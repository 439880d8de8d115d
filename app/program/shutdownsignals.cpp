#include "app/program/shutdownsignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace sorvane {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The pair over which the handler reaches the event loop: writing one byte is all a handler may safely do.
int channel[2] = {-1, -1};
struct sigaction previous[kSignals.size()];

void onSignal(int number) {
  const int saved = errno;
  const char byte = char(number);
  [[maybe_unused]] const ssize_t written = ::write(channel[0], &byte, 1);
  // A second request while the windows are closing ends the process the usual way.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(number, &fallback, nullptr);
  errno = saved;
}

}  // namespace

TShutdownSignals::TShutdownSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, channel) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(channel[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TShutdownSignals::readSignal);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &action, &previous[i]);
  }
}

TShutdownSignals::~TShutdownSignals() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  notifier_.reset();
  for (int& fd : channel) {
    ::close(fd);
    fd = -1;
  }
}

void TShutdownSignals::readSignal() {
  std::array<char, 16> bytes{};
  while (::read(channel[1], bytes.data(), bytes.size()) > 0) {
  }
  if (requested_) return;
  requested_ = true;
  emit shutdownRequested();
}

}  // namespace sorvane
