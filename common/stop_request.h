#pragma once
// A request to stop long work where it can stop cleanly, made by a signal
// handler (Ctrl-C during an export of tessel-cli) or by another thread, and
// looked at by the loops that may run for long inside one tile of an
// export, such as the rows of a large image being decoded: the export then
// ends as cancelled within a fraction of a second, however large the tile's
// image, instead of after the tile.

namespace common {

// Async-signal-safe, as are the other two.
void RequestStop() noexcept;
void ClearStopRequest() noexcept;
bool StopRequested() noexcept;

}  // namespace common
