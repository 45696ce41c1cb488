#pragma once
// What the view tells the user about tiles it could not draw. A paint never
// shows a message itself: a modal box opened inside a paint covers the view,
// which is painted again, which meets the same failure again. The view hands
// what a paint met to this object and, once the paint has returned, lets it
// show "GDIエラー" — once for a paint that met failures not told before, and
// never again for the same tile of the same file until the map changes.

#include <cstddef>
#include <filesystem>
#include <set>
#include <utility>

#include "common/prompts.h"
#include "tessel/map/draw_report.h"

namespace tessel {

class PaintFailures {
 public:
  // Failures remembered as told; beyond this many, a new one is still told
  // but no longer remembered, so memory stays bounded.
  static constexpr std::size_t kMaxRemembered = 4096;

  // Takes what one paint met.
  void Collect(const DrawReport& report);
  // Whether a message is due after the paint.
  bool HasPending() const { return pending_; }
  // Shows the due message, if any; call after the paint has returned.
  void ShowPending(common::Prompts& prompts);
  // The map was loaded or closed: its failures may be told again.
  void Forget();

 private:
  std::set<std::pair<std::filesystem::path, int>> told_;
  bool pending_ = false;
};

}  // namespace tessel
