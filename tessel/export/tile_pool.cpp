/*
 * Converts tiles into tile files on several threads. Convert queues one job per tile; a worker in
 * Work, or a calling thread in Help, takes jobs from the front and passes them to Run, which fills
 * the tile's file or error and then sets its done flag. Take waits for that flag, so a row must go
 * through Convert first. One mutex guards the queue, the flags and the stop state, while the
 * conversion itself runs outside it.
 */
#include "tessel/export/tile_pool.h"

#include <algorithm>

#include "imaging/row_converter.h"

namespace tessel {
namespace {
constexpr int kPrefetchRows = 4;
}  // namespace

// The vectors get their full size here, so workers can write different tiles' files without the
// lock: no element moves later.
TileRow::TileRow(int tiles, bool withCanvases)
    : files(static_cast<std::size_t>(tiles)), errors(static_cast<std::size_t>(tiles)), done(static_cast<std::size_t>(tiles), 0) {
  if (!withCanvases) return;
  canvases.reserve(static_cast<std::size_t>(tiles));
  for (int i = 0; i < tiles; ++i) canvases.emplace_back(mapdata::kTileSize, mapdata::kTileSize);
}

TilePool::TilePool(int threads, const mapdata::TileConversion& conversion) : conversion_(conversion) {
  const int count = std::max(threads, 1);
  while (Workers() < count) AddWorker(count);
}

void TilePool::AddWorker(int most) {
  if (Workers() >= most) return;
  workers_.emplace_back([this] { Work(); });
}

TilePool::~TilePool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    // Tiles dropped here never become done, so no thread may still wait in Take for them.
    jobs_.clear();
  }
  queued_.notify_all();
  // The lock is already released: a worker in the middle of a tile needs it in Run to report, and
  // joining while holding it would deadlock.
  workers_.clear();  // joins
}

void TilePool::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    finishing_ = true;
  }
  queued_.notify_all();
}

void TilePool::Convert(TileRow& row) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Clears the flags of an earlier use of the row, or Take would return the old files at once.
    // Old errors need no clearing, as Run overwrites them.
    std::fill(row.done.begin(), row.done.end(), 0);
    for (int i = 0; i < row.Tiles(); ++i) jobs_.push_back({&row, i});
  }
  queued_.notify_all();
}

const std::vector<std::uint8_t>& TilePool::Take(TileRow& row, int i) {
  std::unique_lock<std::mutex> hold(lock_);
  finished_.wait(hold, [&] { return row.done[static_cast<std::size_t>(i)] != 0; });
  if (row.errors[static_cast<std::size_t>(i)]) std::rethrow_exception(row.errors[static_cast<std::size_t>(i)]);
  return row.files[static_cast<std::size_t>(i)];
}

void TilePool::Help() {
  imaging::Canvas own;
  for (;;) {
    Job job{};
    {
      std::lock_guard<std::mutex> hold(lock_);
      // An empty queue does not mean finished tiles: workers may still be converting the last
      // ones, so Take is still needed.
      if (stopping_ || jobs_.empty()) return;
      job = jobs_.front();
      jobs_.pop_front();
    }
    Run(job, own);
  }
}

void TilePool::Work() {
  imaging::Canvas own;  // for the rows painted here
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [&] { return stopping_ || finishing_ || !jobs_.empty(); });
    // After Finish the queue is drained first; stopping_ ends the worker even with jobs left.
    if (stopping_ || jobs_.empty()) return;
    const Job job = jobs_.front();
    jobs_.pop_front();
    hold.unlock();
    Run(job, own);
    hold.lock();
  }
}

void TilePool::Run(const Job& job, imaging::Canvas& own) {
  const auto at = static_cast<std::size_t>(job.index);
  std::exception_ptr error;
  try {
    imaging::Point from{};
    const imaging::Bitmap* bitmap = job.row->paint && job.row->covering ? job.row->covering(job.index, from) : nullptr;
    if (bitmap) {
      // A row at a time into words that stay in this core's first cache,
      // as drawing the bitmap would convert it.
      const imaging::RowConverter converter(*bitmap);
      std::uint32_t words[mapdata::kTileSize];
      // The tile's part of each row is a few cache lines a whole image row
      // away from the last: too far for the processor to guess, so the rows
      // a little further down are asked for ahead of their conversion.
      const std::size_t partBytes = static_cast<std::size_t>(mapdata::kTileSize) * bitmap->BitsPerPixel() / 8;
      // At 24 bits per pixel, from.x = 10 gives byte 30. Below 8 bits the division rounds down,
      // which suffices for a prefetch.
      const std::size_t partStart = static_cast<std::size_t>(from.x) * bitmap->BitsPerPixel() / 8;
      const int lastRow = bitmap->Height() - 1;
      mapdata::MakeTileFileFromRows(
          [&](int y) {
            const int ahead = std::min(from.y + y + kPrefetchRows, lastRow);
            const std::uint8_t* next = bitmap->Row(ahead) + partStart;
            for (std::size_t b = 0; b < partBytes; b += 64) __builtin_prefetch(next + b);
            converter.Convert(bitmap->Row(from.y + y), from.x, words, mapdata::kTileSize);
            return static_cast<const std::uint32_t*>(words);
          },
          conversion_, job.row->files[at]);
    } else if (job.row->paint) {
      if (own.Width() == 0) own = imaging::Canvas(mapdata::kTileSize, mapdata::kTileSize);
      job.row->paint(job.index, own);
      mapdata::MakeTileFile(own.View(), conversion_, job.row->files[at]);
    } else {
      mapdata::MakeTileFile(job.row->canvases[at].View(), conversion_, job.row->files[at]);
    }
  } catch (...) {
    // An exception leaving a worker thread would end the program, so it is kept for Take.
    error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    job.row->errors[at] = error;
    job.row->done[at] = 1;
  }
  finished_.notify_all();
}

}  // namespace tessel
