#pragma once
// The export's progress on a terminal: a bar on standard error when it is
// one, and Ctrl-C asking the export to stop (the previous file then stays as
// it was): at the end of the current tile, or inside it, where the decoders
// see the stop request.

#include <csignal>
#include <iosfwd>

#include "tessel/export/export_progress.h"

namespace tessel::cli {

// Whether the bar is drawn: only where standard error is a terminal.
enum class ProgressBar { kShown, kHidden };

class TerminalProgress : public ExportProgress {
 public:
  TerminalProgress(std::ostream& err, ProgressBar bar);
  // Ctrl-C is caught only between Begin and End; the earlier handler is put
  // back as it was (with its flags and mask: the program's clean exit).
  void Begin() override;
  bool Report(int percent) override;
  void End() override;

 private:
  std::ostream& err_;
  bool bar_;
  int shown_ = -1;
  struct sigaction previous_ {};
  bool caught_ = false;
};

}  // namespace tessel::cli
