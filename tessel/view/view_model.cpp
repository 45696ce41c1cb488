/*
 * Turns mouse, key, scroll and document events into a scroll position, a selection and a stored
 * geographic centre, and paints the result. Scroll changes funnel through SetScrollPosition, which
 * holds them to the range and tells the frame cache and the window. The cache is built with this
 * object as its painter, so PreparedFrame leads back to PaintFrameArea and DrawArea. A selection
 * drag draws its band straight into the cached frame, so the band has to be taken off before the
 * scroll position moves and put back afterwards. Sums of coordinates are made in 64 bits and then
 * held to int.
 */
#include "tessel/view/view_model.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tessel/view/track_markers.h"

namespace tessel {
namespace {

using imaging::Point;
using imaging::ClampToInt;
using imaging::Rect;

// Integer division: a total of 2500 gives a page of 250 and a line of 25, while a total of 95
// gives 9 and 0. PageStep and LineStep raise such zeros to 1.
constexpr int kScrollDivisor = 10;  // page = total / 10, line = page / 10

}  // namespace

ScrollSizes ScrollSizesFor(PixelSize total) {
  ScrollSizes s;
  s.total = total;
  s.page = {total.width / kScrollDivisor, total.height / kScrollDivisor};
  s.line = {s.page.width / kScrollDivisor, s.page.height / kScrollDivisor};
  return s;
}

ViewCursor CursorForHit(HitCode hit) {
  switch (hit) {
    case HitCode::kTopLeft:
    case HitCode::kBottomRight:
      return ViewCursor::kSizeNwse;
    case HitCode::kTopRight:
    case HitCode::kBottomLeft:
      return ViewCursor::kSizeNesw;
    case HitCode::kTop:
    case HitCode::kBottom:
      return ViewCursor::kSizeNs;
    case HitCode::kLeft:
    case HitCode::kRight:
      return ViewCursor::kSizeWe;
    case HitCode::kInside:
      return ViewCursor::kSizeAll;
    case HitCode::kNone:
      break;
  }
  return ViewCursor::kSelect;
}

TesselViewModel::TesselViewModel(ViewDocument& document, SettingsStore& settings)
    : document_(&document), settings_(&settings) {}

// --- What the document tells ---

void TesselViewModel::OnUpdate(UpdateHint hint) {
  switch (hint) {
    case UpdateHint::kMapLoaded:
      // The old map may be gone already: nothing may be drawn from it.
      frame_.ForgetPixels();
      // Ended before the scroll position and the map change, because the tracker is handed a
      // canvas placed at the current scroll position.
      EndTracking();
      dragging_ = false;
      SetScrollPosition({0, 0});
      // Emptied first, so that a new map of the same size as the old one still counts as a change
      // in SetScrollSizes and the window hears of it.
      SetScrollSizes({});
      source_ = document_->GetSource();
      failures_.Forget();
      if (!source_) return;
      SetScrollSizes(source_->GetPixelSize());
      Invalidate();
      return;
    case UpdateHint::kMapClosed:
      frame_.ForgetPixels();
      EndTracking();
      dragging_ = false;
      source_ = nullptr;
      failures_.Forget();
      // Without a map there is nothing to scroll: the scroll bars go, and
      // an open that fails leaves none of the old map's behind.
      SetScrollPosition({0, 0});
      // With a total of 0 × 0 ScrollLimit is 0 on both axes, so later scroll requests are held to
      // the origin until a map is loaded.
      SetScrollSizes({});
      Invalidate();
      return;
    case UpdateHint::kClearSelection:
      if (!source_) return;
      EndTracking();
      tracker_.SetSelection({});
      Invalidate();
      return;
    case UpdateHint::kSelectAll:
      if (!source_) return;
      EndTracking();
      // MapRect is in map pixels, so this selects the whole map and not just the part the client
      // area shows.
      tracker_.SetSelection(MapRect());
      Invalidate();
      return;
    case UpdateHint::kTrackLogLoaded:
    case UpdateHint::kMapChanged:
      Invalidate();
      return;
  }
  // The framework's initial update (0) and unknown values change nothing.
}

// --- Scroll geometry ---

void TesselViewModel::SetClientSize(int width, int height) {
  const PixelSize size{std::max(width, 0), std::max(height, 0)};
  if (size != client_) {
    client_ = size;
    // client_ and the frame take the new size before the position is held again, since ScrollLimit
    // reads client_. With a total of 1000 and a scroll of 600, growing the client from 400 to 700
    // lowers the limit to 300.
    frame_.Resize(size, kWindowBackground);
    Invalidate();
    SetScrollPosition(scroll_);  // held to the new range
    if (window_) window_->ScrollChanged();
  }
  // Runs even when the size is unchanged, so a view moved by the wheel, which stores nothing, goes
  // back to the stored centre here.
  CenterOnStoredCenter();
}

Point TesselViewModel::ScrollLimit() const {
  return {std::max(0, sizes_.total.width - client_.width), std::max(0, sizes_.total.height - client_.height)};
}

void TesselViewModel::ScrollToPosition(Point p) { SetScrollPosition(p); }

// The one place that writes scroll_. With a total of 1000 and a client of 400 the limit is 600: a
// request for 750 ends at 600 and one for −20 at 0. A request that ends where the view already is
// tells nobody.
void TesselViewModel::SetScrollPosition(Point p) {
  const Point limit = ScrollLimit();
  const Point held{std::clamp(p.x, 0, limit.x), std::clamp(p.y, 0, limit.y)};
  if (held == scroll_) return;
  scroll_ = held;
  // The frame keeps its pixels: the next one moves them and draws only the
  // strips the scroll exposed.
  frame_.Scrolled();
  if (window_) window_->FrameChanged();
  if (window_) window_->ScrollChanged();
}

void TesselViewModel::SetScrollSizes(PixelSize total) {
  const ScrollSizes sizes = ScrollSizesFor(total);
  if (sizes == sizes_) return;
  sizes_ = sizes;
  // The new sizes are already stored, so this pulls a position beyond a smaller map's range back
  // into it.
  SetScrollPosition(scroll_);
  if (window_) window_->ScrollChanged();
}

void TesselViewModel::OnHScroll(int x) {
  SetScrollPosition({x, scroll_.y});
  StoreViewCenter();
}

void TesselViewModel::OnVScroll(int y) {
  SetScrollPosition({scroll_.x, y});
  StoreViewCenter();
}

// For a map 20000 wide in a client area 800 wide, a tenth of the map would be 2000, so the page is
// 800 and LineStep gives 80.
PixelSize TesselViewModel::PageStep() const {
  return {std::max(1, std::min(sizes_.page.width, client_.width)),
          std::max(1, std::min(sizes_.page.height, client_.height))};
}

PixelSize TesselViewModel::LineStep() const {
  const PixelSize page = PageStep();
  return {std::max(1, page.width / kScrollDivisor), std::max(1, page.height / kScrollDivisor)};
}

void TesselViewModel::OnScrollKey(ScrollKey key) {
  if (!source_) return;
  const PixelSize line = LineStep();
  const PixelSize page = PageStep();
  // May yield a position outside the map, even a negative one; SetScrollPosition below holds it to
  // the range.
  const auto by = [this](std::int64_t dx, std::int64_t dy) {
    return Point{ClampToInt(scroll_.x + dx), ClampToInt(scroll_.y + dy)};
  };
  Point to = scroll_;
  switch (key) {
    case ScrollKey::kLineUp:
      to = by(0, -line.height);
      break;
    case ScrollKey::kLineDown:
      to = by(0, line.height);
      break;
    case ScrollKey::kLineLeft:
      to = by(-line.width, 0);
      break;
    case ScrollKey::kLineRight:
      to = by(line.width, 0);
      break;
    case ScrollKey::kPageUp:
      to = by(0, -page.height);
      break;
    case ScrollKey::kPageDown:
      to = by(0, page.height);
      break;
    case ScrollKey::kHome:
      to = {0, 0};
      break;
    case ScrollKey::kEnd:
      to = ScrollLimit();
      break;
  }
  SetScrollPosition(to);
  StoreViewCenter();
}

Point TesselViewModel::ClientToMap(Point client) const {
  return {ClampToInt(std::int64_t{client.x} + scroll_.x), ClampToInt(std::int64_t{client.y} + scroll_.y)};
}

// The half is truncated the same way here and in CenterOnPixel, so centring on this pixel leaves
// the view where it is. With a scroll of 100 and a width of 801 the centre is 500, and 500 − 400
// is 100 again.
Point TesselViewModel::GetCenterPixel() const {
  return {ClampToInt(std::int64_t{scroll_.x} + client_.width / 2),
          ClampToInt(std::int64_t{scroll_.y} + client_.height / 2)};
}

void TesselViewModel::CenterOnPixel(Point pixel) {
  SetScrollPosition({ClampToInt(std::int64_t{pixel.x} - client_.width / 2),
                     ClampToInt(std::int64_t{pixel.y} - client_.height / 2)});
}

void TesselViewModel::CenterOnStoredCenter() {
  if (!source_) return;
  CenterOnPixel({source_->LongitudeToX(settings_->viewCenterLongitude),
                 source_->LatitudeToY(settings_->viewCenterLatitude)});
}

// Reads the position after it was held to the range, so near an edge the settings get the centre
// really shown, not the one asked for.
void TesselViewModel::StoreViewCenter() {
  if (!source_) return;
  const Point c = GetCenterPixel();
  settings_->viewCenterLongitude = source_->XToLongitude(c.x);
  settings_->viewCenterLatitude = source_->YToLatitude(c.y);
}

Rect TesselViewModel::MapRect() const {
  if (!source_) return {};
  const PixelSize size = source_->GetPixelSize();
  return {0, 0, size.width, size.height};
}

// --- Commands ---

bool TesselViewModel::Handles(res::CommandId id) const {
  return id == res::CommandId::kModeScroll || id == res::CommandId::kModeSelect;
}

bool TesselViewModel::IsEnabled(res::CommandId id) const { return Handles(id) && HasMap(); }

bool TesselViewModel::IsChecked(res::CommandId id) const {
  // A disabled button is never drawn pressed: without a map neither mode is
  // shown, though the mode is kept for the next map.
  if (!HasMap()) return false;
  return (id == res::CommandId::kModeScroll && mode_ == ViewMode::kScroll) ||
         (id == res::CommandId::kModeSelect && mode_ == ViewMode::kSelect);
}

// Other ids change nothing. A drag under way carries on after a switch, since OnMouseMove looks at
// dragging_ and the tracker, not at the mode.
void TesselViewModel::Execute(res::CommandId id) {
  if (id == res::CommandId::kModeScroll) mode_ = ViewMode::kScroll;
  if (id == res::CommandId::kModeSelect) mode_ = ViewMode::kSelect;
}

// --- The selection ---

void TesselViewModel::SetSelection(const Rect& rect, SelectionCentring centring) {
  EndTracking();
  tracker_.SetSelection(rect);
  if (centring == SelectionCentring::kCentre) CenterOnPixel(rect.Centre());
  Invalidate();
}

// --- Mouse and keys ---

MouseOutcome TesselViewModel::OnLButtonDown(Point client) {
  if (!source_) return MouseOutcome::kNothing;
  const Point m = ClientToMap(client);
  if (mode_ == ViewMode::kScroll) {
    if (FindTrackPoint(m)) {
      press_ = m;
      return MouseOutcome::kShowPointInfo;
    }
    // The anchor: the map pixel at the middle plus the pointer's offset, so
    // that centring on anchor − pointer keeps the pressed point under it.
    const Point c = GetCenterPixel();
    // Scroll 200, client width 800, press at 100: the centre is 600 and the anchor 700. Moving to
    // 130 centres on 570, a scroll of 170, and 170 + 130 is still map pixel 300, the one pressed.
    // During a drag press_ is this anchor, not the map pixel pressed.
    press_ = {ClampToInt(std::int64_t{c.x} + client.x), ClampToInt(std::int64_t{c.y} + client.y)};
    dragging_ = true;
    return MouseOutcome::kNothing;
  }
  EndTracking();
  const HitCode hit = tracker_.HitTest(m);
  // A press away from the selection starts a new rectangle of no size at the pointer; any other
  // hit edits the present selection. The rectangle is in map pixels, while the last two arguments
  // of BeginTrack are in client pixels.
  const Rect start = hit == HitCode::kNone ? Rect{m.x, m.y, m.x, m.y} : tracker_.Selection();
  tracker_.BeginTrack(start, hit, ClientRect(), client);
  return MouseOutcome::kNothing;
}

void TesselViewModel::OnMouseMove(Point client) {
  if (dragging_) {
    CenterOnPixel({ClampToInt(std::int64_t{press_.x} - client.x), ClampToInt(std::int64_t{press_.y} - client.y)});
    return;
  }
  if (!tracker_.IsTracking()) return;
  // The band comes off before the scroll step, because BandFrame places its canvas by scroll_;
  // after the step it would no longer match where the band was drawn. Follow then gets the new
  // scroll position.
  tracker_.EraseBand(BandFrame());
  const Point step = tracker_.AutoScrollStep(client);
  if (step != Point{}) AutoScrollOnce(step);
  tracker_.Follow(client, scroll_);
  tracker_.DrawBand(BandFrame());
  BandChanged();
}

void TesselViewModel::OnLButtonUp(Point) {
  if (dragging_) EndDragScroll();
  if (!tracker_.IsTracking()) return;
  const Rect released = tracker_.Release(BandFrame());
  // A drag may leave the map: on a map 1000 wide, a band from 900 to 1100 becomes a selection from
  // 900 to 1000.
  tracker_.SetSelection(imaging::Intersect(released, MapRect()));
  Invalidate();
}

void TesselViewModel::OnLButtonDblClk(Point client) {
  if (source_) {
    const Point m = ClientToMap(client);
    CenterOnPixel(m);
    StoreViewCenter();
  }
  // Cleared directly instead of through EndDragScroll, since the centre was stored just above.
  dragging_ = false;
}

MouseOutcome TesselViewModel::OnRButtonDown(Point client) {
  if (tracker_.IsTracking()) {
    EndTracking();
    return MouseOutcome::kNothing;
  }
  if (!source_) return MouseOutcome::kNothing;
  press_ = ClientToMap(client);
  return MouseOutcome::kShowPopupMenu;
}

void TesselViewModel::OnRButtonUp() { EndTracking(); }

void TesselViewModel::OnKeyDown() { EndTracking(); }

void TesselViewModel::OnCaptureLost() {
  EndTracking();
  if (dragging_) EndDragScroll();
}

void TesselViewModel::OnMouseWheel(int delta) {
  const Point c = GetCenterPixel();
  // The x is the current centre, so only the vertical position moves: a delta of 120 takes a
  // scroll of 500 to 380.
  CenterOnPixel({c.x, ClampToInt(std::int64_t{c.y} - delta)});
}

void TesselViewModel::EndDragScroll() {
  dragging_ = false;
  StoreViewCenter();
}

// Does nothing when no selection drag runs, so callers need not check first. The selection drag is
// cancelled, not applied.
void TesselViewModel::EndTracking() {
  if (!tracker_.IsTracking()) return;
  tracker_.Cancel(BandFrame());
  BandChanged();
}

bool TesselViewModel::AutoScrollWouldMove(Point step) const {
  const std::int64_t x = std::int64_t{scroll_.x} + step.x;
  const std::int64_t y = std::int64_t{scroll_.y} + step.y;
  // A negative result on either axis refuses the whole step: from (30, 50) a step of (−40, 10)
  // moves neither axis. At the far end the step is shortened instead: from 590 with a limit of
  // 600, a step of 40 still moves 10.
  if (x < 0 || y < 0) return false;
  const Point limit = ScrollLimit();
  return std::min<std::int64_t>(x, limit.x) != scroll_.x || std::min<std::int64_t>(y, limit.y) != scroll_.y;
}

bool TesselViewModel::AutoScrollOnce(Point step) {
  if (!AutoScrollWouldMove(step)) return false;
  SetScrollPosition({ClampToInt(std::int64_t{scroll_.x} + step.x), ClampToInt(std::int64_t{scroll_.y} + step.y)});
  return true;
}

bool TesselViewModel::WantsAutoScroll() const {
  if (!tracker_.IsTracking()) return false;
  const Point step = tracker_.AutoScrollStep(tracker_.Cursor());
  return step != Point{} && AutoScrollWouldMove(step);
}

void TesselViewModel::OnAutoScrollTick() {
  // Checked before the band is touched, so a tick that cannot scroll leaves the frame alone. The
  // pointer may be at rest, so the tracker's last cursor stands in for a mouse move.
  if (!WantsAutoScroll()) return;
  tracker_.EraseBand(BandFrame());
  AutoScrollOnce(tracker_.AutoScrollStep(tracker_.Cursor()));
  tracker_.Follow(tracker_.Cursor(), scroll_);
  tracker_.DrawBand(BandFrame());
  BandChanged();
}

ViewCursor TesselViewModel::CursorAt(Point client) const {
  if (!source_) return ViewCursor::kDefault;
  // The pointer belongs to a drag under way wherever it is.
  if (dragging_) return ViewCursor::kGrabbing;
  // The cursor follows the part grabbed at the press, not whatever now lies under the pointer.
  if (tracker_.IsTracking()) return CursorForHit(tracker_.TrackedHit());
  if (!ClientRect().Contains(client)) return ViewCursor::kDefault;
  const Point m = ClientToMap(client);
  if (mode_ == ViewMode::kScroll) return FindTrackPoint(m) ? ViewCursor::kTrackPoint : ViewCursor::kHand;
  return CursorForHit(tracker_.HitTest(m));
}

// --- Track log and point information ---

const TrackPoint* TesselViewModel::FindTrackPoint(Point mapPixel) const {
  if (!source_) return nullptr;
  // The qualifier is needed: inside the class the plain name finds this member, not the free
  // function.
  return tessel::FindTrackPoint(*source_, document_->GetTrackLog(), mapPixel);
}

std::optional<PointInfoTexts> TesselViewModel::PointInformation() const {
  if (!source_) return std::nullopt;
  // Looked up again from press_, so a right press on a marker gives the track point's texts too,
  // and a place without a marker gives its coordinates.
  if (const TrackPoint* point = FindTrackPoint(press_)) return PointInfoForTrackPoint(*point);
  return PointInfoForPlace(source_->YToLatitude(press_.y), source_->XToLongitude(press_.x));
}

// --- Drawing ---

void TesselViewModel::Draw(imaging::Canvas& canvas) {
  // With a scroll of 300 the origin is −300, so map pixel 310 lands on client pixel 10.
  canvas.SetViewportOrigin({-scroll_.x, -scroll_.y});
  DrawArea(canvas, {scroll_.x, scroll_.y, ClampToInt(std::int64_t{scroll_.x} + client_.width),
                    ClampToInt(std::int64_t{scroll_.y} + client_.height)});
}

void TesselViewModel::DrawArea(imaging::Canvas& canvas, const Rect& area) {
  if (!source_) {
    canvas.Clear(kWindowBackground);
    return;
  }
  // A frame is megabytes: each of its pixels is written once. Outside the
  // map the window's background; the map fills what its tiles leave
  // uncovered (a tile that fails, a combined map's gaps) with the same.
  // What the canvas lets be drawn (its clip), in map pixels.
  const imaging::Point origin = canvas.ViewportOrigin();
  const Rect clip = canvas.Clip();
  // Taking the origin off turns the clip into map pixels: 0 to 800 with an origin of −300 becomes
  // 300 to 1100.
  const Rect whole{ClampToInt(std::int64_t{clip.left} - origin.x), ClampToInt(std::int64_t{clip.top} - origin.y),
                   ClampToInt(std::int64_t{clip.right} - origin.x), ClampToInt(std::int64_t{clip.bottom} - origin.y)};
  const PixelSize size = source_->GetPixelSize();
  const Rect map = imaging::Intersect(imaging::Intersect(area, whole), Rect{0, 0, size.width, size.height});
  if (map.IsEmpty()) {
    canvas.Clear(kWindowBackground);
  } else {
    // Top and bottom strips span the full width, left and right ones only the map's rows, so none
    // overlap. For a map of 500 × 400 in a clip of 800 × 600 at scroll 0, the bottom strip covers
    // rows 400 to 600 and the right one columns 500 to 800; the other two are empty.
    canvas.FillRect({whole.left, whole.top, whole.right, map.top}, kWindowBackground);
    canvas.FillRect({whole.left, map.bottom, whole.right, whole.bottom}, kWindowBackground);
    canvas.FillRect({whole.left, map.top, map.left, map.bottom}, kWindowBackground);
    canvas.FillRect({map.right, map.top, whole.right, map.bottom}, kWindowBackground);
  }
  DrawReport report;
  source_->Draw(canvas, map, {map.left, map.top}, report, &kWindowBackground);
  failures_.Collect(report);
  // Given area and not map, so markers of points beyond the map's edge are drawn on the background
  // too.
  DrawTrackMarkers(canvas, *source_, document_->GetTrackLog(), area);
  tracker_.DrawSelection(canvas);
}

const imaging::Canvas& TesselViewModel::PreparedFrame() { return frame_.Prepare(scroll_); }

void TesselViewModel::PaintFrameArea(imaging::Canvas& canvas, const Rect& area) {
  DrawArea(canvas, area);
  // DrawArea leaves the band out, so it is put back here; otherwise a repaint during a drag would
  // lose it.
  tracker_.RedrawBand(canvas);
}

std::vector<Rect> TesselViewModel::OutlinedRects() const {
  std::vector<Rect> rects;
  if (!source_) return rects;
  const auto toClient = [this](const Rect& r) {
    return Rect{ClampToInt(std::int64_t{r.left} - scroll_.x), ClampToInt(std::int64_t{r.top} - scroll_.y),
                ClampToInt(std::int64_t{r.right} - scroll_.x), ClampToInt(std::int64_t{r.bottom} - scroll_.y)};
  };
  // SetSelection stores rectangles unordered if given so, hence the ordering before the test for
  // emptiness.
  if (const Rect selection = tracker_.Selection().Normalized(); !selection.IsEmpty()) {
    rects.push_back(toClient(selection));
  }
  if (tracker_.IsBandDrawn() && !tracker_.Band().IsEmpty()) rects.push_back(toClient(tracker_.Band()));
  return rects;
}

void TesselViewModel::Invalidate() {
  frame_.Invalidate();
  if (window_) window_->FrameChanged();
}

imaging::Canvas& TesselViewModel::BandFrame() { return frame_.BandCanvas(scroll_); }

void TesselViewModel::BandChanged() {
  // The frame is not marked stale as in Invalidate: the band was changed in its pixels directly,
  // so the window only has to show them.
  if (window_) window_->FrameChanged();
}

}  // namespace tessel
