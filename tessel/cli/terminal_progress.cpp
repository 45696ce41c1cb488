#include "tessel/cli/terminal_progress.h"

#include <csignal>
#include <ostream>
#include <string>

#include "common/stop_request.h"

namespace tessel::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

// Also asks the decoders to stop, so that a tile whose image takes long is
// left at once rather than finished.
extern "C" void OnInterrupt(int) {
  interrupted = 1;
  common::RequestStop();
}

}  // namespace

TerminalProgress::TerminalProgress(std::ostream& err, ProgressBar bar)
    : err_(err), bar_(bar == ProgressBar::kShown) {}

void TerminalProgress::Begin() {
  interrupted = 0;
  common::ClearStopRequest();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  caught_ = ::sigaction(SIGINT, &action, &previous_) == 0;
}

bool TerminalProgress::Report(int percent) {
  if (bar_ && percent != shown_) {
    shown_ = percent;
    const int filled = percent * 40 / 100;
    err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(40 - filled), ' ') << "] " << percent << "%" << std::flush;
  }
  return interrupted == 0;
}

void TerminalProgress::End() {
  if (bar_ && shown_ >= 0) err_ << "\n";
  if (caught_) (void)::sigaction(SIGINT, &previous_, nullptr);
  caught_ = false;
  common::ClearStopRequest();
}

}  // namespace tessel::cli
