#include "tessel/export/tile_pool.h"

#include <algorithm>
#include <thread>

#include "imaging/row_converter.h"

namespace tessel {

TileRow::TileRow(int tiles, bool withCanvases)
    : files(static_cast<std::size_t>(tiles)), errors(static_cast<std::size_t>(tiles)), done(static_cast<std::size_t>(tiles), 0) {
  if (!withCanvases) return;
  canvases.reserve(static_cast<std::size_t>(tiles));
  for (int i = 0; i < tiles; ++i) canvases.emplace_back(mapdata::kTileSize, mapdata::kTileSize);
}

TilePool::TilePool(int threads, mapdata::ColorMode mode) : state_(std::make_shared<State>(mode)) {
  const int count = std::max(threads, 1);
  while (workers_ < count) AddWorker(count);
}

void TilePool::AddWorker(int most) {
  if (workers_ >= most) return;
  std::thread([state = state_] { Work(*state); }).detach();
  ++workers_;
}

TilePool::~TilePool() {
  std::unique_lock<std::mutex> hold(state_->lock);
  state_->stopping = true;
  state_->jobs.clear();
  state_->queued.notify_all();
  // A tile being converted writes into its row, which the caller frees next.
  state_->finished.wait(hold, [&] { return state_->busy == 0; });
}

void TilePool::Convert(TileRow& row) {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    std::fill(row.done.begin(), row.done.end(), 0);
    for (int i = 0; i < row.Tiles(); ++i) state_->jobs.push_back({&row, i});
  }
  state_->queued.notify_all();
}

const std::vector<std::uint8_t>& TilePool::Take(TileRow& row, int i) {
  std::unique_lock<std::mutex> hold(state_->lock);
  state_->finished.wait(hold, [&] { return row.done[static_cast<std::size_t>(i)] != 0; });
  if (row.errors[static_cast<std::size_t>(i)]) std::rethrow_exception(row.errors[static_cast<std::size_t>(i)]);
  return row.files[static_cast<std::size_t>(i)];
}

void TilePool::Work(State& state) {
  const mapdata::ColorMode mode = state.mode;
  // The colour search's tables are built at the first colour tile; building
  // them now overlaps that with the reading of the first rows.
  if (mode == mapdata::ColorMode::kColour) mapdata::NearestColourIndex(0);
  imaging::Canvas own;  // for the rows painted here
  for (;;) {
    Job job{};
    {
      std::unique_lock<std::mutex> hold(state.lock);
      state.queued.wait(hold, [&] { return state.stopping || !state.jobs.empty(); });
      if (state.stopping) return;
      job = state.jobs.front();
      state.jobs.pop_front();
      ++state.busy;
    }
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
        mapdata::MakeTileFileFromRows(
            [&](int y) {
              converter.Convert(bitmap->Row(from.y + y), from.x, words, mapdata::kTileSize);
              return static_cast<const std::uint32_t*>(words);
            },
            mode, job.row->files[at]);
      } else if (job.row->paint) {
        if (own.Width() == 0) own = imaging::Canvas(mapdata::kTileSize, mapdata::kTileSize);
        job.row->paint(job.index, own);
        mapdata::MakeTileFile(own.View(), mode, job.row->files[at]);
      } else {
        mapdata::MakeTileFile(job.row->canvases[at].View(), mode, job.row->files[at]);
      }
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> hold(state.lock);
      job.row->errors[at] = error;
      job.row->done[at] = 1;
      --state.busy;
    }
    state.finished.notify_all();
  }
}

}  // namespace tessel
