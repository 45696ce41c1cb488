#pragma once
// tessel-cli export and save: the editor's export and the document's save,
// on a map built from the command line as the editor would build it.

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunSave(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kExportUsage;
extern const char* const kSaveUsage;

}  // namespace tessel::cli
