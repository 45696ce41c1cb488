#pragma once
// The pointer shapes of the map view: four drawn here as 32 × 32 pictures
// with their hot spots, the resize handles from the system's own set.

#include <QCursor>
#include <QPoint>

#include "tessel/view/view_model.h"

namespace tessel {

inline constexpr int kViewCursorSize = 32;

// The hot spots, where the pointer's position is taken.
inline constexpr QPoint kGrabbingHotSpot{12, 1};   // 156, the closed hand
inline constexpr QPoint kSelectHotSpot{15, 15};    // 157, the cross-hair
inline constexpr QPoint kHandHotSpot{12, 1};       // 160, the tip of the raised finger
inline constexpr QPoint kTrackPointHotSpot{5, 7};  // 161, the arrow's tip

// The shape for a view cursor; kDefault gives the arrow, which the view
// shows by unsetting its own.
QCursor ViewCursorShape(ViewCursor cursor);

}  // namespace tessel
