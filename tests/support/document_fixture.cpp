/*
 * Points the document's ports at the fixture's fakes; doc is the last member, so they are
 * constructed before it and destroyed after it.
 */
#include "tests/support/document_fixture.h"

namespace testsupport {

tessel::DocumentPorts DocumentFixture::Ports() {
  tessel::DocumentPorts ports;
  ports.prompts = &prompts;
  ports.saveChanges = &saveChanges;
  ports.wizard = &wizard;
  ports.openChooser = &openChooser;
  ports.saveChooser = &saveChooser;
  ports.frame = &window;
  ports.clockZone = &clockZone;
  ports.rasters = &rasters;
  return ports;
}

}  // namespace testsupport
