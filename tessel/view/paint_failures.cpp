#include "tessel/view/paint_failures.h"

#include "tessel/res/strings.h"

namespace tessel {

void PaintFailures::Collect(const DrawReport& report) {
  for (const DrawFailure& f : report.failures) {
    std::pair<std::filesystem::path, int> key{f.file, f.tile};
    if (told_.count(key)) continue;
    pending_ = true;
    if (told_.size() < kMaxRemembered) told_.insert(std::move(key));
  }
  // Failures the report only counted cannot be told apart: a paint that met
  // them is told about.
  if (report.unlisted > 0) pending_ = true;
}

void PaintFailures::ShowPending(common::Prompts& prompts) {
  if (!pending_) return;
  // Cleared first: the message box lets the view paint again underneath it,
  // and that paint must not ask for a second box.
  pending_ = false;
  prompts.Show(res::text::kGdiError, common::PromptIcon::kError);
}

void PaintFailures::Forget() {
  told_.clear();
  pending_ = false;
}

}  // namespace tessel
