#pragma once
// How the export tells its progress and learns that the user wants to stop:
// after every tile it reports k × 100 div n and asks whether to go on. The
// editor shows its progress dialog and handles pending events there; the
// command line draws a bar and watches for Ctrl-C; tests script it.

namespace tessel {

class ExportProgress {
 public:
  virtual ~ExportProgress() = default;
  // Called once before the first tile.
  virtual void Begin() {}
  // percent = tiles written × 100 div all tiles; false stops the export
  // after this tile.
  virtual bool Report(int percent) = 0;
  // Called on every way out, once Begin was called.
  virtual void End() {}
};

// For callers that show nothing and never stop.
class SilentProgress : public ExportProgress {
 public:
  bool Report(int) override { return true; }
};

}  // namespace tessel
