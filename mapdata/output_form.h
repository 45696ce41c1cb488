#pragma once
// The two kinds of file a map is written as, by the editor's export and by
// the converter alike.

namespace mapdata {

enum class OutputForm {
  kMapContainer,  // a map container file, .mbp
  kPalmDatabase,  // a Palm map database, map1.pdb … map4.pdb
};

}  // namespace mapdata
