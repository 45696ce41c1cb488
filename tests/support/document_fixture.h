#pragma once
// The editor's document over settings in memory, with every port it takes
// scripted (document_fakes.h): what a test of the document, or of a command
// that runs on it, starts from. No view is set and no window listens to the
// hints until a test says so, so that a test also sees the document without
// them.

#include "common/profile.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/settings/settings_store.h"
#include "tessel/tracklog/track_time.h"
#include "tests/support/document_fakes.h"
#include "tests/support/recording_prompts.h"

namespace testsupport {

struct DocumentFixture {
  // The window centres as the view does: on the stored centre of this
  // document's map.
  DocumentFixture() {
    window.document = &doc;
    window.settings = &settings;
  }
  DocumentFixture(const DocumentFixture&) = delete;
  DocumentFixture& operator=(const DocumentFixture&) = delete;

  // The fakes below, each in its port: what the document is made with.
  tessel::DocumentPorts Ports();

  EventLog log;
  RecordingPrompts prompts;
  FakeSaveChanges saveChanges;
  FakeWizard wizard;
  FakeRasters rasters;
  FakeOpenChooser openChooser;
  FakeSaveChooser saveChooser;
  FakeWindow window{log};  // the frame, whose title the document sets
  // The handheld's clock as set in Japan, whatever the computer's own zone.
  const tessel::FixedUtcOffset clockZone{9 * 3600};
  common::MemoryProfile profile;
  tessel::SettingsStore settings{profile};
  tessel::CTesselDoc doc{settings, Ports()};
};

}  // namespace testsupport
