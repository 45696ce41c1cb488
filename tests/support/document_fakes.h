#pragma once
// The windows, dialogs and choosers of the document, scripted: each records
// what it was asked, in one shared log where order matters, and answers from
// a queue.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/res/document_observer.h"
#include "common/open_file_chooser.h"
#include "common/save_file_chooser.h"
#include "tessel/document/frame_port.h"
#include "tessel/dialogs/new_map_wizard.h"
#include "tessel/document/raster_port.h"
#include "tessel/document/save_changes_prompt.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/document/view_port.h"
#include "tessel/settings/settings_store.h"

namespace testsupport {

using EventLog = std::vector<std::string>;

// The window side: hears the hints, is centred, shows the title.
class FakeWindow : public tessel::DocumentObserver, public tessel::ViewPort, public tessel::FramePort {
 public:
  explicit FakeWindow(EventLog& log) : log_(log) {}
  void OnUpdate(tessel::UpdateHint hint) override { log_.push_back("hint " + std::to_string(static_cast<int>(hint))); }
  void OnCommandStateChanged() override { ++stateChanges; }
  void CenterOnPixel(imaging::Point pixel) override {
    log_.push_back("centre " + std::to_string(pixel.x) + " " + std::to_string(pixel.y));
  }
  // As the view centres: the stored centre converted by the document's map,
  // when the fixture has told which document and settings those are.
  void CenterOnStoredCenter() override {
    if (document == nullptr || settings == nullptr || document->Map() == nullptr) return;
    const tessel::CMapSource& map = *document->Map();
    CenterOnPixel({map.LongitudeToX(settings->viewCenterLongitude), map.LatitudeToY(settings->viewCenterLatitude)});
  }
  imaging::Rect Selection() const override { return selection; }
  void SetSelection(const imaging::Rect& rect) override { selection = rect; }
  imaging::Point ScrollPosition() const override { return scroll; }
  void ScrollToPosition(imaging::Point p) override {
    scroll = p;
    log_.push_back("scroll " + std::to_string(p.x) + " " + std::to_string(p.y));
  }
  void SetTitle(std::string_view title) override { titles.emplace_back(title); }

  imaging::Rect selection;
  imaging::Point scroll;
  const tessel::CTesselDoc* document = nullptr;     // not owned
  const tessel::SettingsStore* settings = nullptr;  // not owned
  std::vector<std::string> titles;
  int stateChanges = 0;

 private:
  EventLog& log_;
};

class FakeSaveChanges : public tessel::SaveChangesPrompt {
 public:
  tessel::SaveChangesAnswer AskSaveChanges(std::string_view text) override {
    questions.emplace_back(text);
    if (answers.empty()) return otherwise;
    const tessel::SaveChangesAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<tessel::SaveChangesAnswer> answers;
  tessel::SaveChangesAnswer otherwise = tessel::SaveChangesAnswer::kCancel;  // once the queue is empty
  std::vector<std::string> questions;
};

// The GIS rasters: files ending in .gis are rasters; each open is recorded
// and answered from the queue (a member made by make, a cancel or a reason).
class FakeRasters : public tessel::RasterPort {
 public:
  bool Handles(const std::filesystem::path& file) const override { return file.extension() == ".gis"; }
  Opened Open(const std::filesystem::path& file, tessel::MapServices services, int layer, bool asked) override {
    opens.push_back({file, layer, asked});
    Opened opened;
    if (answers.empty()) {
      opened.reason = "no answer";
      return opened;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    opened.cancelled = answer.cancel;
    opened.reason = answer.reason;
    if (answer.make) opened.member = answer.make(services);
    return opened;
  }
  struct Answer {
    std::function<std::unique_ptr<tessel::CMapSource>(tessel::MapServices)> make;
    bool cancel = false;
    std::string reason;
  };
  struct OpenCall {
    std::filesystem::path file;
    int layer;
    bool asked;
  };
  std::deque<Answer> answers;
  std::vector<OpenCall> opens;
};

class FakeWizard : public tessel::NewMapWizard {
 public:
  std::optional<tessel::NewMapResult> Run(int startPage, const std::filesystem::path& imagePath) override {
    runs.push_back({startPage, imagePath});
    if (results.empty()) return std::nullopt;
    std::optional<tessel::NewMapResult> result = results.front();
    results.pop_front();
    return result;
  }
  struct RunCall {
    int startPage;
    std::filesystem::path imagePath;
  };
  std::deque<std::optional<tessel::NewMapResult>> results;
  std::vector<RunCall> runs;
};

class FakeOpenChooser : public common::OpenFileChooser {
 public:
  std::optional<common::OpenFileChoice> ChooseOpenFile(const common::OpenFileRequest& request) override {
    requests.push_back(request);
    if (choices.empty()) return std::nullopt;
    std::optional<common::OpenFileChoice> choice = choices.front();
    choices.pop_front();
    return choice;
  }
  void Choose(const std::filesystem::path& path) { choices.push_back(common::OpenFileChoice{path.string(), 1}); }
  std::deque<std::optional<common::OpenFileChoice>> choices;
  std::vector<common::OpenFileRequest> requests;
};

class FakeSaveChooser : public common::SaveFileChooser {
 public:
  std::optional<std::string> ChooseSaveFile(const common::SaveFileRequest& request) override {
    requests.push_back(request);
    if (choices.empty()) return std::nullopt;
    std::optional<std::string> choice = choices.front();
    choices.pop_front();
    return choice;
  }
  // The filter each answer names, in turn; 0 when none is queued.
  std::optional<common::SaveFileChoice> ChooseSaveFileAndFilter(const common::SaveFileRequest& request) override {
    std::optional<std::string> path = ChooseSaveFile(request);
    const int filter = filters.empty() ? 0 : filters.front();
    if (!filters.empty()) filters.pop_front();
    if (!path) return std::nullopt;
    return common::SaveFileChoice{*path, filter};
  }
  std::deque<std::optional<std::string>> choices;
  std::deque<int> filters;
  std::vector<common::SaveFileRequest> requests;
};

}  // namespace testsupport
