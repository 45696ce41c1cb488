#pragma once
// The map view without its window: the map at one screen pixel per map
// pixel, its scroll geometry and centring, the two mouse modes with the
// selection drag and the drag-scroll, the track log markers, the point
// information and the drawing of the whole frame into a canvas, which the
// frame cache (frame_cache.h) keeps between paints. The window forwards its
// events here and shows the frame; it decides nothing itself.
//
// Coordinates: client pixels have their origin at the client area's
// top-left corner; map pixels at the map's. A client point c is the map
// pixel c + ScrollPosition(), and the frame is drawn in map pixels with the
// viewport origin at −ScrollPosition().
//
// The stored view centre (the latitude and longitude at the middle of the
// client area, kept in the settings) is written after a scroll-bar action,
// at the end of a drag-scroll and after a double-click, and nowhere else:
// not by a resize, the wheel, CenterOnPixel or SetSelection. A resize
// centres the view on it again, so repeated resizes keep the same place.

#include <optional>
#include <vector>

#include "tessel/res/command_target.h"
#include "tessel/res/document_observer.h"
#include "imaging/canvas.h"
#include "imaging/geometry.h"
#include "tessel/map/map_source.h"
#include "tessel/res/command_ids.h"
#include "tessel/settings/settings_store.h"
#include "tessel/tracklog/track_log.h"
#include "tessel/view/frame_cache.h"
#include "tessel/view/paint_failures.h"
#include "tessel/view/point_info.h"
#include "tessel/view/selection_tracker.h"

namespace tessel {

// What the view needs of its document: the map and the track log it owns.
class ViewDocument {
 public:
  virtual ~ViewDocument() = default;
  // The document's map, or null while it has none. Owned by the document.
  virtual CMapSource* GetSource() const = 0;
  virtual const TrackLog& GetTrackLog() const = 0;
};

// What the view needs of its window.
class ViewWindow {
 public:
  virtual ~ViewWindow() = default;
  // The frame's pixels changed or must be drawn again: show PreparedFrame()
  // soon.
  virtual void FrameChanged() = 0;
  // The scroll sizes or the scroll position changed: the scroll bars follow.
  virtual void ScrollChanged() = 0;
};

enum class ViewMode : int {
  kScroll = 1,  // a drag moves the map; the initial mode
  kSelect = 2,  // a drag draws or reshapes the selection
};

// The window's background, where the map has no pixels: the platform's
// default window colour.
inline constexpr imaging::Rgb kWindowBackground = imaging::kWhite;

// The sizes of the scroll bars, in map pixels.
struct ScrollSizes {
  PixelSize total;  // the map's pixel size; 0 × 0 without a map
  PixelSize page;   // a tenth of the total on each axis
  PixelSize line;   // a tenth of the page
  friend bool operator==(const ScrollSizes&, const ScrollSizes&) = default;
};
ScrollSizes ScrollSizesFor(PixelSize total);

// The cursor for the pointer's place; the window supplies the images.
enum class ViewCursor {
  kDefault,     // outside the client area, or no map: the window's own
  kGrabbing,    // 156, while a drag-scroll runs
  kSelect,      // 157, the select mode away from the selection's handles
  kHand,        // 160, the scroll mode
  kTrackPoint,  // 161, the scroll mode over a track log marker
  kSizeNwse,    // the system's resize cursors for the handles
  kSizeNesw,
  kSizeNs,
  kSizeWe,
  kSizeAll,
};
ViewCursor CursorForHit(HitCode hit);

// What the window must do after a mouse press.
enum class MouseOutcome {
  kNothing,
  kShowPointInfo,  // run the point-information dialog for PressPoint()
  kShowPopupMenu,  // show the popup menu at the pointer
};

// Whether SetSelection scrolls the selection's middle into the middle.
enum class SelectionCentring { kKeep, kCentre };

// The keys that scroll the view, as every viewer has them: the arrows by a
// line, Page Up and Page Down by a page, Home and End to the map's top-left
// and bottom-right corners.
enum class ScrollKey { kLineUp, kLineDown, kLineLeft, kLineRight, kPageUp, kPageDown, kHome, kEnd };

class TesselViewModel : public DocumentObserver, public CommandTarget, private FramePainter {
 public:
  // Both outlive the view.
  TesselViewModel(ViewDocument& document, SettingsStore& settings);
  TesselViewModel(const TesselViewModel&) = delete;
  TesselViewModel& operator=(const TesselViewModel&) = delete;

  // The window told of changes; null for none. Not owned.
  void SetWindow(ViewWindow* window) { window_ = window; }

  // --- What the document tells ---
  // 1 map loaded: scroll position 0, scroll sizes from the map's pixel size;
  // 2 map closed: scroll position 0 and no scroll range; 3 clear the selection and 4 select the whole map, both
  // only while a map is loaded; 5 track log loaded and 6 the map's corners
  // changed: the whole frame is drawn afresh. Any other
  // value changes nothing. A drag under way ends without effect on 1 to 4,
  // since the rectangle or the map it edits is gone.
  void OnUpdate(UpdateHint hint) override;
  // Menus and toolbars ask the command state themselves.
  void OnCommandStateChanged() override {}

  CMapSource* Source() const { return source_; }
  bool HasMap() const { return source_ != nullptr; }

  // --- Scroll geometry ---
  // The client area was resized (negative sizes count as 0): the scroll
  // position is held to the new range and, with a map, the view is centred
  // on the stored view centre, which is not written.
  void SetClientSize(int width, int height);
  PixelSize ClientSize() const { return client_; }
  imaging::Rect ClientRect() const { return {0, 0, client_.width, client_.height}; }
  const ScrollSizes& GetScrollSizes() const { return sizes_; }
  // The map pixel at the client area's top-left corner.
  imaging::Point ScrollPosition() const { return scroll_; }
  // The largest scroll position: total minus client size, 0 where the map
  // is not larger than the client area.
  imaging::Point ScrollLimit() const;
  // Scrolls to p held to 0 … ScrollLimit() on each axis.
  void ScrollToPosition(imaging::Point p);
  // A scroll-bar action moved one axis to this position; then the stored
  // view centre is written.
  void OnHScroll(int x);
  void OnVScroll(int y);
  // What one page and one line of the scroll bars and the keys move on each
  // axis: the page a tenth of the map but never more than the client area
  // shows, so that a page never skips a part of the map, and the line a
  // tenth of the page; at least one pixel each.
  PixelSize PageStep() const;
  PixelSize LineStep() const;
  // A key scrolls as a scroll-bar action does and writes the stored centre.
  void OnScrollKey(ScrollKey key);
  imaging::Point ClientToMap(imaging::Point client) const;

  // The map pixel at the middle of the client area (halves truncated).
  imaging::Point GetCenterPixel() const;
  // Scrolls the map pixel to the middle, as far as the range allows.
  void CenterOnPixel(imaging::Point pixel);
  // The stored view centre converted by the map, then CenterOnPixel.
  // Nothing without a map. A resize calls it, and the document after it
  // has loaded or made a map.
  void CenterOnStoredCenter();
  // Writes the geographic position of GetCenterPixel into the settings.
  // Nothing without a map.
  void StoreViewCenter();

  // --- Commands: the two modes ---
  bool Handles(res::CommandId id) const override;
  // The mode commands are enabled while a map is loaded and then checked
  // when their mode is the current one.
  bool IsEnabled(res::CommandId id) const override;
  bool IsChecked(res::CommandId id) const override;
  void Execute(res::CommandId id) override;
  ViewMode Mode() const { return mode_; }
  // The copy command (the window's) is enabled exactly while a map is loaded.
  bool CanCopy() const { return HasMap(); }

  // --- The selection, in map pixels ---
  const imaging::Rect& Selection() const { return tracker_.Selection(); }
  // Stores the rectangle as it is (no reordering, no clipping), optionally
  // centres on its middle, and repaints. Does not write the stored centre.
  void SetSelection(const imaging::Rect& rect, SelectionCentring centring);
  const CSelectionTracker& Tracker() const { return tracker_; }

  // --- Mouse and keys; points in client coordinates ---
  // Scroll mode: a press on a track log marker asks for its information,
  // elsewhere it starts a drag-scroll. Select mode: starts a drag of the
  // selection's part under the pointer, or of a new rectangle.
  MouseOutcome OnLButtonDown(imaging::Point client);
  // A drag-scroll keeps the map point pressed under the pointer; a
  // selection drag makes the rectangle follow and scrolls one step when the
  // pointer is outside the client area.
  void OnMouseMove(imaging::Point client);
  // Ends a drag-scroll (the stored centre is written) or a selection drag
  // (the rectangle, in order and clipped to the map, becomes the selection).
  void OnLButtonUp(imaging::Point client);
  // Centres on the pointer and writes the stored centre; ends a drag-scroll.
  void OnLButtonDblClk(imaging::Point client);
  // Cancels a selection drag; otherwise, with a map, remembers the place as
  // the press point and asks for the popup menu.
  MouseOutcome OnRButtonDown(imaging::Point client);
  void OnRButtonUp();
  // Any key cancels a selection drag.
  void OnKeyDown();
  // The window lost the pointer (another window took it): a selection drag
  // is cancelled, a drag-scroll ends as if released.
  void OnCaptureLost();
  // The wheel's signed distance, 120 per notch away from the user, scrolls
  // as many map pixels towards the top of the map; in both modes. The
  // stored centre is not written.
  void OnMouseWheel(int delta);
  // While a selection drag has the pointer outside the client area the
  // window calls OnAutoScrollTick repeatedly; each tick scrolls one more
  // step of twice the distance and lets the rectangle follow. The scrolling
  // never goes to a negative position (a step that would stops) and ends
  // at the far end of the range.
  bool WantsAutoScroll() const;
  void OnAutoScrollTick();
  ViewCursor CursorAt(imaging::Point client) const;

  bool IsDragging() const { return dragging_; }
  bool IsTracking() const { return tracker_.IsTracking(); }
  // The place of the last point-information request, in map pixels.
  imaging::Point PressPoint() const { return press_; }

  // --- Track log and point information ---
  // The track point whose marker lies at a map pixel; null without a map.
  const TrackPoint* FindTrackPoint(imaging::Point mapPixel) const;
  // The dialog's texts for the press point; nothing without a map.
  std::optional<PointInfoTexts> PointInformation() const;

  // --- Drawing ---
  // Draws what the client area shows into canvas (of the client area's
  // size): the window background, the visible tiles of the map, the track
  // markers and the selection, in that order, never the rubber band. Sets
  // the canvas's viewport origin to −ScrollPosition(). Tiles that fail are
  // noted in Failures(); nothing is shown.
  void Draw(imaging::Canvas& canvas);
  // The window's frame, drawn again if anything changed since (with the
  // rubber band of a drag under way). The window wraps its pixels.
  const imaging::Canvas& PreparedFrame();
  // Where the window outlines the selection and the rubber band over the
  // frame, in client pixels: the selection, if it is not empty, and the
  // band while it is drawn, each put in order. The red AND and the white
  // XOR fade over black sea and over gray; a dashed black and white ring
  // just inside each rectangle shows on any map. It is the window's alone:
  // the frame, the copy and the export never hold it.
  std::vector<imaging::Rect> OutlinedRects() const;
  // The whole frame must be drawn again.
  void Invalidate();
  bool IsFrameStale() const { return frame_.IsStale(); }
  // What paints met; the window shows it after its paint has returned.
  PaintFailures& Failures() { return failures_; }

 private:
  void SetScrollSizes(PixelSize total);
  void SetScrollPosition(imaging::Point p);
  imaging::Rect MapRect() const;
  // The background, tiles, markers and selection of the map pixels area,
  // onto a canvas whose viewport origin the caller has set.
  void DrawArea(imaging::Canvas& canvas, const imaging::Rect& area);
  // FramePainter: the frame is the drawing with the band.
  bool ShowsMap() const override { return source_ != nullptr; }
  void PaintFrameArea(imaging::Canvas& canvas, const imaging::Rect& area) override;
  imaging::Rect HatchedSelection() const override { return tracker_.Selection(); }
  // The frame with its origin at the current scroll position, for the band.
  imaging::Canvas& BandFrame();
  void BandChanged();
  void EndTracking();
  // One step of the automatic scrolling; false when it does not move.
  bool AutoScrollOnce(imaging::Point step);
  bool AutoScrollWouldMove(imaging::Point step) const;
  void EndDragScroll();

  ViewDocument* document_;        // not owned
  SettingsStore* settings_;       // not owned
  ViewWindow* window_ = nullptr;  // not owned
  CMapSource* source_ = nullptr;  // not owned: the document's map
  CSelectionTracker tracker_;
  ViewMode mode_ = ViewMode::kScroll;
  imaging::Point press_{};
  bool dragging_ = false;

  PixelSize client_{};
  ScrollSizes sizes_{};
  imaging::Point scroll_{};

  FrameCache frame_{*this};
  PaintFailures failures_;
};

}  // namespace tessel
