/*
 * Answers the wizard's questions from the settings, the chosen path and an optional placement
 * port, with no window involved. ProposeCorners remembers the path it asked about together with
 * the port's answer, and ReadsWarped later judges by both. Finish reads the texts, checks the
 * corners and then stores, so the colour setting, the corners and the layer change together or not
 * at all.
 */
#include "tessel/dialogs/new_map_form.h"

#include <array>
#include <cctype>

#include "common/text_format.h"
#include "tessel/res/strings.h"

namespace tessel {

WizardButtons ButtonsForWizardPage(int page) {
  switch (page) {
    case kNewMapIntroPage:
      return {false, true, false};
    case kNewMapImagePage:
      return {true, true, false};
    default:
      return {true, false, true};
  }
}

// "scan.TIF" ends in ".tif", index 2, and gives 3; "scan.jpeg" is compared as "jpeg" without its
// dot and gives 6, as does a path shorter than four characters.
int ImageFilterForPath(std::string_view path) {
  static constexpr std::array<std::string_view, 5> kEndings = {".bmp", ".jpg", ".tif", ".png", ".gif"};
  if (path.size() >= 4) {
    std::string ending(path.substr(path.size() - 4));
    // std::tolower is undefined for negative values, which a plain char can hold for bytes beyond
    // ASCII, hence the cast.
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < kEndings.size(); ++i) {
      if (ending == kEndings[i]) return static_cast<int>(i) + 1;
    }
  }
  return static_cast<int>(kEndings.size()) + 1;
}

NewMapForm::NewMapForm(SettingsStore& settings, ImagePlacementPort* placement)
    : settings_(&settings), placement_(placement) {}

void NewMapForm::PresetImagePath(std::string path) {
  imagePath = std::move(path);
  preset_ = true;
}

std::string NewMapForm::InitialImagePath() const { return preset_ ? imagePath : settings_->bitmapFileName; }

common::OpenFileRequest NewMapForm::BrowseRequest(std::string_view currentPath) const {
  common::OpenFileRequest request;
  request.filter = std::string(res::text::kImageFilter);
  request.initialFilter = ImageFilterForPath(currentPath);
  request.mustExist = true;
  return request;
}

int NewMapForm::InitialLayerIndex() const { return LayerListIndex(settings_->mapLayer); }

int NewMapForm::InitialColourIndex() const { return ColourListIndex(settings_->TileColour()); }

std::optional<CornerProposal> NewMapForm::ProposeCorners() {
  // An empty proposedFor_ equals no string, so the first call asks the port even when imagePath is
  // empty.
  if (placement_ == nullptr || proposedFor_ == imagePath) return std::nullopt;
  proposedFor_ = imagePath;
  placed_ = placement_->Place(imagePath);
  CornerProposal proposal;
  const std::string system = placed_.system;
  switch (placed_.kind) {
    case ImagePlacement::Kind::kNone: break;
    case ImagePlacement::Kind::kFound:
      proposal.texts = CornerTextsFor(placed_.corners);
      proposal.line = common::FormatText(res::text::kWizardGeorefFound, {system});
      break;
    case ImagePlacement::Kind::kWarped:
      proposal.texts = CornerTextsFor(placed_.corners);
      proposal.line = common::FormatText(res::text::kWizardGeorefWarped, {system});
      break;
    case ImagePlacement::Kind::kRefused:
      // A refusal fills in the line but leaves texts empty, so there are no corners to put into
      // the fields.
      switch (placed_.refusal) {
        case ImagePlacement::Refusal::kRotated: proposal.line = res::text::kWizardGeorefRotated; break;
        case ImagePlacement::Refusal::kNoSystem: proposal.line = res::text::kWizardGeorefNoSystem; break;
        case ImagePlacement::Refusal::kUnknownSystem:
          proposal.line = common::FormatText(res::text::kWizardGeorefUnknownSystem, {system});
          break;
        case ImagePlacement::Refusal::kNotWarped: proposal.line = res::text::kWizardGeorefNotWarped; break;
      }
      break;
  }
  return proposal;
}

bool NewMapForm::ReadsWarped() const {
  // placed_ belongs to the path in proposedFor_; once imagePath differs, the old answer says
  // nothing about the new image.
  return placed_.kind == ImagePlacement::Kind::kWarped && proposedFor_ == imagePath;
}

FinishOutcome NewMapForm::Finish(const CornerTexts& texts, int layerIndex, int colourIndex) {
  FinishOutcome outcome;
  CornerReading reading = ReadCornerFields(texts, CornerFieldOrder::kWizard);
  if (reading.refusal) {
    outcome.fieldRefusal = std::move(reading.refusal);
    return outcome;
  }
  if (const std::optional<std::string_view> message = CheckWizardCorners(*reading.corners)) {
    outcome.cornerMessage = message;
    return outcome;
  }
  settings_->SetTileColour(ColourFromListIndex(colourIndex));
  corners_ = *reading.corners;
  layer_ = LayerFromListIndex(layerIndex);
  outcome.finished = true;
  return outcome;
}

}  // namespace tessel
