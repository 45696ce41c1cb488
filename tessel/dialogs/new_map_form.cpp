#include "tessel/dialogs/new_map_form.h"

#include <array>
#include <cctype>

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

int ImageFilterForPath(std::string_view path) {
  static constexpr std::array<std::string_view, 5> kEndings = {".bmp", ".jpg", ".tif", ".png", ".gif"};
  if (path.size() >= 4) {
    std::string ending(path.substr(path.size() - 4));
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < kEndings.size(); ++i) {
      if (ending == kEndings[i]) return static_cast<int>(i) + 1;
    }
  }
  return static_cast<int>(kEndings.size()) + 1;
}

NewMapForm::NewMapForm(SettingsStore& settings) : settings_(&settings) {}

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

int NewMapForm::InitialColourIndex() const { return ColourListIndex(settings_->colorCode); }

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
  settings_->colorCode = ColourCodeFromListIndex(colourIndex);
  corners_ = *reading.corners;
  layer_ = LayerFromListIndex(layerIndex);
  outcome.finished = true;
  return outcome;
}

}  // namespace tessel
