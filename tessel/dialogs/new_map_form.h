#pragma once
// What the new-map wizard decides without a window: the buttons of each page,
// the image page's first text and its browse request, the corner page's
// first list choices, and Finish: the field checks, the corner checks, the
// colour setting the wizard writes and the result the document takes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/open_file_chooser.h"
#include "tessel/dialogs/corner_fields.h"
#include "tessel/dialogs/image_placement.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

// The wizard's pages, counted from 0.
inline constexpr int kNewMapIntroPage = 0;
inline constexpr int kNewMapImagePage = 1;
inline constexpr int kNewMapCornersPage = 2;
inline constexpr int kNewMapPageCount = 3;

struct WizardButtons {
  bool back = false;
  bool next = false;
  bool finish = false;
  friend bool operator==(const WizardButtons&, const WizardButtons&) = default;
};
// The first page has Next only, the image page Back and Next, the corner
// page Back and Finish.
WizardButtons ButtonsForWizardPage(int page);

// The image filter shown first for a path: by its last four characters in
// any letter case, .bmp 1, .jpg 2, .tif 3, .png 4, .gif 5, anything else 6.
int ImageFilterForPath(std::string_view path);

// How Finish ended: finished, or refused by a field (its focus and message)
// or by the corners (the message of the first check that failed).
struct FinishOutcome {
  bool finished = false;
  std::optional<FieldRefusal> fieldRefusal;
  std::optional<std::string_view> cornerMessage;
};

// What the corner page shows for the image the user chose: the corners it
// gives itself, when it does, and the line that says where they came from
// (empty when the image says nothing of its place).
struct CornerProposal {
  std::optional<CornerTexts> texts;
  std::string line;
};

// One run of the wizard: a new form per run, so the entries start empty.
class NewMapForm {
 public:
  // The settings give the last image and the proposed layer, and take the
  // colour code at Finish; they outlive the form, and so does the placement
  // port when there is one.
  explicit NewMapForm(SettingsStore& settings, ImagePlacementPort* placement = nullptr);

  // A dropped image: the image page shows it, also when the user goes back
  // to it, instead of the image of the last run.
  void PresetImagePath(std::string path);
  // The image page's text when the page is first shown: the preset image,
  // or else the last run's.
  std::string InitialImagePath() const;

  std::string imagePath;

  // Asked of the chooser by the browse button, for the path in the edit.
  common::OpenFileRequest BrowseRequest(std::string_view currentPath) const;

  // The lists when the corner page is first shown: the proposed layer and
  // the colour setting, -1 where the setting is outside the list.
  int InitialLayerIndex() const;
  int InitialColourIndex() const;

  // When the corner page is shown: the proposal for the image now chosen,
  // asked of the placement port; nothing when it is the image of the last
  // proposal (the user's own entries stay) or when there is no port.
  std::optional<CornerProposal> ProposeCorners();

  // Finish with the twelve texts and the lists' selections (-1: none). Only
  // a finished run stores the colour code; a refused one changes nothing.
  FinishOutcome Finish(const CornerTexts& texts, int layerIndex, int colourIndex);

  // After a finished run: the corners and the layer (0 when none was chosen).
  const GeoCorners& Corners() const { return corners_; }
  int Layer() const { return layer_; }
  // Whether the map reads the chosen image warped to latitude/longitude (a
  // projected or rotated image), rather than decoded as it is.
  bool ReadsWarped() const;

 private:
  SettingsStore* settings_;          // not owned
  ImagePlacementPort* placement_;    // not owned, may be null
  std::optional<std::string> proposedFor_;
  ImagePlacement placed_;
  bool preset_ = false;
  GeoCorners corners_;
  int layer_ = 1;
};

}  // namespace tessel
