#pragma once
// The conversion of tiles into tile files on the machine's cores. The
// export draws a row of tiles, hands the row here and draws the next one
// while the workers convert; it then takes the files back in tile order, so
// the file it writes is the one a single thread writes.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/canvas.h"
#include "mapdata/tile_bitmap.h"
#include "mapdata/tile_conversion.h"

namespace tessel {

// The tiles of one row: the canvases drawn, the files converted from them.
// A row that its workers paint themselves holds no canvases: each worker
// paints into one canvas of its own and converts it at once.
struct TileRow {
  std::vector<imaging::Canvas> canvases;
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<std::exception_ptr> errors;  // of the conversion, rethrown when the tile is taken
  std::vector<char> done;                  // guarded by the pool's lock
  // When set, the worker draws tile c itself, into its own canvas, before
  // converting it: a drawing that reads only what stays unchanged until the
  // row is taken.
  std::function<void(int c, imaging::Canvas& canvas)> paint;
  // With paint, when set: the bitmap that paint would only copy tile c
  // from, with the bitmap pixel at the tile's top left, or null. Such a
  // tile is converted from the bitmap's rows without being painted.
  std::function<const imaging::Bitmap*(int c, imaging::Point& at)> covering;
  explicit TileRow(int tiles, bool withCanvases = true);
  int Tiles() const { return static_cast<int>(files.size()); }
};

class TilePool {
 public:
  // threads ≥ 1 workers.
  TilePool(int threads, const mapdata::TileConversion& conversion);
  // Waits for the tiles being converted; tiles still queued are dropped.
  ~TilePool();
  TilePool(const TilePool&) = delete;
  TilePool& operator=(const TilePool&) = delete;

  // Starts one more worker, unless there are `most` already. For a caller
  // that finds the conversion behind; from one thread at a time.
  void AddWorker(int most);
  int Workers() const { return static_cast<int>(workers_.size()); }

  // Queues every tile of the row; the row must stay alive and unchanged
  // until its tiles have been taken or the pool is gone.
  void Convert(TileRow& row);
  // No more rows come: each worker ends as soon as it finds the queue
  // empty, so that going away later finds them ended.
  void Finish();
  // Converts queued tiles on the calling thread until none is left: for a
  // thread that has nothing else to do while the last tiles are converted.
  void Help();
  // Waits for tile i of the row and returns its file; rethrows what its
  // conversion threw.
  const std::vector<std::uint8_t>& Take(TileRow& row, int i);

 private:
  struct Job {
    TileRow* row;
    int index;
  };
  void Work();
  void Run(const Job& job, imaging::Canvas& own);

  mapdata::TileConversion conversion_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool finishing_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace tessel
