#include "tessel/georef/georeference.h"
#include "tessel/georef/raster_dataset.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "gdal_fixtures.h"
#include "imaging/image_decoder.h"
#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"

namespace tessel::georef {
namespace {

using georeftest::GeoTransform;
using georeftest::FixtureImage;
using testsupport::TempFolder;
namespace fs = std::filesystem;

// 40 × 30 pixels of 0.01° × 0.005° whose outer top-left corner is 36° N 139° E.
constexpr GeoTransform kDegrees = {139.0, 0.01, 0.0, 36.0, 0.0, -0.005};
constexpr Corners kDegreeCorners = {36.0, 139.0, 35.85, 139.4};
// The same grid seen as naming the centres of the pixels: half a pixel up
// and left.
constexpr Corners kDegreeCornersFromCentres = {36.0025, 138.995, 35.8525, 139.395};
// A world file names the centre of the top-left pixel: 139.005, 35.9975.
constexpr const char* kDegreesWorldFile = "0.01\n0\n0\n-0.005\n139.005\n35.9975\n";
// 30 m pixels in UTM zone 54N, the top-left corner on the zone's central
// meridian, 141° E, near 35.7° N.
constexpr GeoTransform kUtm = {500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
constexpr const char* kUtmSystem = "EPSG:32654";

enum class Compare {
  kCorners,      // gdalinfo's cornerCoordinates, in degrees already
  kWgs84Extent,  // gdalinfo's wgs84Extent: another datum converted
  // GDAL's own transformation of the corners (gdalinfo does not read the
  // .prj beside a world file)
  kTransformed,
};

struct CornerCase {
  const char* name;
  const char* driver;
  const char* file;
  const char* worldFile;  // written beside the image, with a .prj, or null
  bool inFile;            // the georeference is written into the image
  const char* system;
  bool pixelIsPoint;
  bool pointTieAtOrigin;
  Corners expected;  // by hand; unused for another datum
  Compare compare;
  bool auxXml = false;  // the georeference goes to the .aux.xml GDAL writes
};

const CornerCase kCornerCases[] = {
    {"geotiff_area", "GTiff", "a.tif", nullptr, true, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners},
    {"geotiff_point", "GTiff", "a.tif", nullptr, true, "EPSG:4326", true, false, kDegreeCorners, Compare::kCorners},
    {"geotiff_point_tie_at_centre", "GTiff", "a.tif", nullptr, true, "EPSG:4326", true, true,
     kDegreeCornersFromCentres, Compare::kCorners},
    {"png_pgw", "PNG", "a.png", "a.pgw", false, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners},
    {"png_wld", "PNG", "a.png", "a.wld", false, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners},
    {"jpeg_jgw", "JPEG", "a.jpg", "a.jgw", false, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners},
    {"bmp_bpw", "BMP", "a.bmp", "a.bpw", false, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners},
    {"gif_gfw", "GIF", "a.gif", "a.gfw", false, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners},
    {"tiff_tfw", "GTiff", "a.tif", "a.tfw", false, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners},
    // The grid and the system in the .aux.xml GDAL writes beside a PNG.
    {"png_aux_xml", "PNG", "a.png", nullptr, true, "EPSG:4326", false, false, kDegreeCorners, Compare::kCorners, true},
    // Tokyo datum: the corners move by some hundred metres onto WGS 84.
    {"geotiff_tokyo_datum", "GTiff", "a.tif", nullptr, true, "EPSG:4301", false, false, {}, Compare::kWgs84Extent},
    {"png_pgw_tokyo_datum", "PNG", "a.png", "a.pgw", false, "EPSG:4301", false, false, {}, Compare::kTransformed},
};

class GeographicCorners : public ::testing::TestWithParam<CornerCase> {
 protected:
  TempFolder dir_;
};

TEST_P(GeographicCorners, AreTheOuterPixelEdgesThatGdalReports) {
  const CornerCase& c = GetParam();
  FixtureImage fixture;
  fixture.driver = c.driver;
  if (c.inFile) {
    fixture.transform = kDegrees;
    fixture.system = c.system;
  }
  fixture.pixelIsPoint = c.pixelIsPoint;
  fixture.pointTieAtOrigin = c.pointTieAtOrigin;
  fixture.auxXml = c.auxXml;
  const fs::path image = dir_ / c.file;
  georeftest::MakeImage(image, fixture);
  if (c.auxXml) {
    ASSERT_TRUE(fs::exists(dir_ / (std::string(c.file) + ".aux.xml")));
  }
  if (c.worldFile) {
    std::ofstream(dir_ / c.worldFile) << kDegreesWorldFile;
    fs::path prj = image;
    georeftest::WritePrj(prj.replace_extension(".prj"), c.system);
  }

  const Georeference g = ReadGeoreference(image);
  ASSERT_EQ(g.status, Status::kFound) << g.detail;
  EXPECT_FALSE(g.needsWarp);
  EXPECT_FALSE(g.projected);
  EXPECT_EQ(g.width, 40);
  EXPECT_EQ(g.height, 30);
  // Where the grid was read from.
  if (c.worldFile) {
    EXPECT_EQ(g.origin, Origin::kWorldFile);
    EXPECT_EQ(g.originFile, dir_ / c.worldFile);
  } else if (c.auxXml) {
    EXPECT_EQ(g.origin, Origin::kAuxFile);
    EXPECT_EQ(g.originFile, dir_ / (std::string(c.file) + ".aux.xml"));
  } else {
    EXPECT_EQ(g.origin, Origin::kImage);
    EXPECT_TRUE(g.originFile.empty()) << g.originFile;
  }
  const georeftest::GdalInfo info = georeftest::RunGdalInfo(image);
  if (c.compare == Compare::kCorners) {
    EXPECT_NEAR(g.corners.north, c.expected.north, 1e-9);
    EXPECT_NEAR(g.corners.west, c.expected.west, 1e-9);
    EXPECT_NEAR(g.corners.south, c.expected.south, 1e-9);
    EXPECT_NEAR(g.corners.east, c.expected.east, 1e-9);
    EXPECT_NEAR(g.corners.north, info.upperLeftY, georeftest::kGdalInfoPrecision);
    EXPECT_NEAR(g.corners.west, info.upperLeftX, georeftest::kGdalInfoPrecision);
    EXPECT_NEAR(g.corners.south, info.lowerRightY, georeftest::kGdalInfoPrecision);
    EXPECT_NEAR(g.corners.east, info.lowerRightX, georeftest::kGdalInfoPrecision);
  } else {
    if (c.compare == Compare::kWgs84Extent) {
      ASSERT_TRUE(info.hasWgs84);
      EXPECT_NEAR(g.corners.north, info.wgsUpperLeftY, georeftest::kGdalInfoPrecision);
      EXPECT_NEAR(g.corners.west, info.wgsUpperLeftX, georeftest::kGdalInfoPrecision);
      EXPECT_NEAR(g.corners.south, info.wgsLowerRightY, georeftest::kGdalInfoPrecision);
      EXPECT_NEAR(g.corners.east, info.wgsLowerRightX, georeftest::kGdalInfoPrecision);
    } else {
      const auto topLeft = georeftest::ToWgs84(c.system, kDegreeCorners.west, kDegreeCorners.north);
      const auto bottomRight = georeftest::ToWgs84(c.system, kDegreeCorners.east, kDegreeCorners.south);
      EXPECT_NEAR(g.corners.north, topLeft[1], 1e-9);
      EXPECT_NEAR(g.corners.west, topLeft[0], 1e-9);
      EXPECT_NEAR(g.corners.south, bottomRight[1], 1e-9);
      EXPECT_NEAR(g.corners.east, bottomRight[0], 1e-9);
    }
    // The datum was converted, not taken as it stood.
    EXPECT_GT(std::fabs(g.corners.north - kDegreeCorners.north) + std::fabs(g.corners.west - kDegreeCorners.west),
              1e-4);
    EXPECT_NE(g.system.find("Tokyo"), std::string::npos) << g.system;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, GeographicCorners, ::testing::ValuesIn(kCornerCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ProjectedCase {
  const char* name;
  bool pixelIsPoint;
  bool pointTieAtOrigin;
};

const ProjectedCase kProjectedCases[] = {
    {"area", false, false},
    {"point", true, false},
    {"point_tie_at_centre", true, true},
};

class ProjectedImage : public ::testing::TestWithParam<ProjectedCase> {
 protected:
  TempFolder dir_;
};

// The raster the warp will make covers the image as gdalinfo places it in
// WGS 84, to a pixel of that raster, at about the image's own pixel count.
TEST_P(ProjectedImage, NeedsAWarpToTheExtentGdalReports) {
  const ProjectedCase& c = GetParam();
  FixtureImage fixture;
  fixture.transform = kUtm;
  fixture.system = kUtmSystem;
  fixture.pixelIsPoint = c.pixelIsPoint;
  fixture.pointTieAtOrigin = c.pointTieAtOrigin;
  const fs::path image = dir_ / "utm.tif";
  georeftest::MakeImage(image, fixture);
  const Georeference g = ReadGeoreference(image);
  ASSERT_EQ(g.status, Status::kFound) << g.detail;
  EXPECT_TRUE(g.needsWarp);
  EXPECT_TRUE(g.projected);
  EXPECT_NE(g.system.find("UTM zone 54N"), std::string::npos) << g.system;
  EXPECT_NE(g.system.find("EPSG:32654"), std::string::npos) << g.system;
  EXPECT_NEAR(g.width, 40, 2);
  EXPECT_NEAR(g.height, 30, 2);
  const georeftest::GdalInfo info = georeftest::RunGdalInfo(image);
  ASSERT_TRUE(info.hasWgs84);
  // The raster holds the whole image, with at most the part of a pixel
  // that rounds its size up (and the bulge of an edge) beyond it.
  const double xres = (g.corners.east - g.corners.west) / g.width;
  const double yres = (g.corners.north - g.corners.south) / g.height;
  // GDAL finds its extent by sampling the edges: a hundredth of a pixel.
  EXPECT_GE(g.corners.north, info.wgsNorth - 0.01 * yres);
  EXPECT_LE(g.corners.west, info.wgsWest + 0.01 * xres);
  EXPECT_LE(g.corners.south, info.wgsSouth + 0.01 * yres);
  EXPECT_GE(g.corners.east, info.wgsEast - 0.01 * xres);
  EXPECT_LT(g.corners.north - info.wgsNorth, 1.5 * yres);
  EXPECT_LT(info.wgsWest - g.corners.west, 1.5 * xres);
  EXPECT_LT(info.wgsSouth - g.corners.south, 1.5 * yres);
  EXPECT_LT(g.corners.east - info.wgsEast, 1.5 * xres);
  const double shift = c.pointTieAtOrigin ? 15.0 : 0.0;
  EXPECT_NEAR(info.upperLeftX, kUtm[0] - shift, 1e-6);
  EXPECT_NEAR(info.upperLeftY, kUtm[3] + shift, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Utm, ProjectedImage, ::testing::ValuesIn(kProjectedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What is wrong with the image, and what it is refused as.
struct RefusalCase {
  const char* name;
  const char* driver;
  const char* file;
  std::optional<GeoTransform> transform;  // written into the image
  const char* system;                     // of the image, or ""
  const char* worldFile;                  // beside it, or null
  const char* worldText;
  const char* prj;  // the .prj's own text, or null
  Status expected;
  const char* detail = nullptr;  // words the detail holds
  int sampleBits = 8;
  int width = 40;
  int height = 30;
};

constexpr const char* kWgs84Prj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]";

const RefusalCase kRefusalCases[] = {
    {"no_georeference", "PNG", "a.png", std::nullopt, "", nullptr, nullptr, nullptr, Status::kNone},
    {"world_file_without_system", "PNG", "a.png", std::nullopt, "", "a.pgw", kDegreesWorldFile, nullptr,
     Status::kNoSystem},
    {"local_grid", "PNG", "a.png", std::nullopt, "", "a.pgw", kDegreesWorldFile,
     "LOCAL_CS[\"Site grid\",UNIT[\"metre\",1]]", Status::kUnknownSystem},
    // GDAL drops a world file whose pixel size is 0: not "no world file".
    {"world_file_of_pixel_size_0", "PNG", "a.png", std::nullopt, "", "a.pgw", "0\n0\n0\n-0.005\n139.005\n35.9975\n",
     kWgs84Prj, Status::kBadSidecar, "a.pgw: its pixel size is 0"},
    {"world_file_of_words", "PNG", "a.png", std::nullopt, "", "a.pgw", "top left\n", kWgs84Prj, Status::kBadSidecar,
     "a.pgw: not a world file"},
    // A .prj that is there but names nothing: not "put its .prj beside the image".
    {"prj_of_garbage", "PNG", "a.png", std::nullopt, "", "a.pgw", kDegreesWorldFile, "no system at all",
     Status::kBadSidecar, "a.prj: not a coordinate system"},
    {"geotiff_without_system", "GTiff", "a.tif", kDegrees, "", nullptr, nullptr, nullptr, Status::kNoSystem},
    // Grids no map can hold.
    {"world_file_of_nan", "PNG", "a.png", std::nullopt, "", "a.pgw", "0.01\n0\n0\n-0.005\nnan\n35.9975\n", kWgs84Prj,
     Status::kOutOfRange, "not finite"},
    {"world_file_of_infinity", "PNG", "a.png", std::nullopt, "", "a.pgw", "0.01\n0\n0\n-0.005\n139\ninf\n", kWgs84Prj,
     Status::kOutOfRange, "not finite"},
    {"world_file_of_1e308", "PNG", "a.png", std::nullopt, "", "a.pgw", "0.01\n0\n0\n-0.005\n1e308\n35.9975\n",
     kWgs84Prj, Status::kOutOfRange, "longitude 1e+308, beyond -180 to 180"},
    {"geotiff_beyond_the_pole", "GTiff", "a.tif", GeoTransform{139.0, 0.01, 0.0, 95.0, 0.0, -0.005}, "EPSG:4326",
     nullptr, nullptr, nullptr, Status::kOutOfRange, "latitude 95, beyond -90 to 90"},
    // Web Mercator reaching far beyond the south pole: the raster of the warp
    // would reach -90.07.
    {"mercator_beyond_the_pole", "GTiff", "a.tif", GeoTransform{0.0, 10000.0, 0.0, 0.0, 0.0, -400000.0}, "EPSG:3857",
     nullptr, nullptr, nullptr, Status::kOutOfRange, "beyond -90 to 90", 8, 100, 100},
    {"projected_of_16_bit_samples", "GTiff", "a.tif", kUtm, kUtmSystem, nullptr, nullptr, nullptr,
     Status::kUnsupportedPixels, "its samples are UInt16", 16},
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {
 protected:
  TempFolder dir_;
};

TEST_P(Refusals, SayWhy) {
  const RefusalCase& c = GetParam();
  FixtureImage fixture;
  fixture.driver = c.driver;
  fixture.transform = c.transform;
  fixture.system = c.system;
  fixture.sampleBits = c.sampleBits;
  fixture.width = c.width;
  fixture.height = c.height;
  const fs::path image = dir_ / c.file;
  georeftest::MakeImage(image, fixture);
  if (c.worldFile) std::ofstream(dir_ / c.worldFile) << c.worldText;
  if (c.prj) std::ofstream(dir_ / "a.prj") << c.prj;
  const Georeference g = ReadGeoreference(image);
  EXPECT_EQ(g.status, c.expected) << g.detail;
  if (c.detail) {
    EXPECT_NE(g.detail.find(c.detail), std::string::npos) << g.detail;
  }
  // The raster reading refuses for the same reason.
  DatasetRequest request;
  request.file = image;
  const OpenedDataset opened = OpenDataset(request);
  EXPECT_EQ(opened.dataset, nullptr);
  EXPECT_EQ(opened.info.status, c.expected) << opened.info.detail;
}

INSTANTIATE_TEST_SUITE_P(Images, Refusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files beside an image that GDAL would open with it, made to hurt: a FIFO
// would stop the reading for ever, a device or a folder fail in GDAL's own
// words, a large file cost its size in memory. Each is refused, naming it,
// in a child that is killed when it takes too long.
enum class Hostile { kFifo, kFolder, kDevice, kLarge };

struct SidecarCase {
  const char* name;
  const char* driver;
  const char* image;
  const char* sidecar;
  Hostile how;
  const char* cause;
};

const SidecarCase kSidecarCases[] = {
    {"png_pgw_fifo", "PNG", "a.png", "a.pgw", Hostile::kFifo, "a pipe, not a file"},
    {"png_pngw_fifo", "PNG", "a.png", "a.pngw", Hostile::kFifo, "a pipe, not a file"},
    {"png_wld_fifo", "PNG", "a.png", "a.wld", Hostile::kFifo, "a pipe, not a file"},
    {"png_upper_case_pgw_fifo", "PNG", "a.png", "a.PGW", Hostile::kFifo, "a pipe, not a file"},
    {"png_aux_fifo", "PNG", "a.png", "a.aux", Hostile::kFifo, "a pipe, not a file"},
    {"png_png_aux_fifo", "PNG", "a.png", "a.png.aux", Hostile::kFifo, "a pipe, not a file"},
    {"png_aux_xml_fifo", "PNG", "a.png", "a.png.aux.xml", Hostile::kFifo, "a pipe, not a file"},
    {"png_prj_fifo", "PNG", "a.png", "a.prj", Hostile::kFifo, "a pipe, not a file"},
    {"jpeg_jgw_fifo", "JPEG", "a.jpg", "a.jgw", Hostile::kFifo, "a pipe, not a file"},
    {"jpeg_jpgw_fifo", "JPEG", "a.jpg", "a.jpgw", Hostile::kFifo, "a pipe, not a file"},
    {"jpeg_jpw_fifo", "JPEG", "a.jpg", "a.jpw", Hostile::kFifo, "a pipe, not a file"},
    {"jpeg_tab_fifo", "JPEG", "a.jpg", "a.tab", Hostile::kFifo, "a pipe, not a file"},
    {"jpeg_aux_xml_fifo", "JPEG", "a.jpg", "a.jpg.aux.xml", Hostile::kFifo, "a pipe, not a file"},
    {"bmp_bpw_fifo", "BMP", "a.bmp", "a.bpw", Hostile::kFifo, "a pipe, not a file"},
    {"bmp_bmpw_fifo", "BMP", "a.bmp", "a.bmpw", Hostile::kFifo, "a pipe, not a file"},
    {"bmp_aux_xml_fifo", "BMP", "a.bmp", "a.bmp.aux.xml", Hostile::kFifo, "a pipe, not a file"},
    {"gif_gfw_fifo", "GIF", "a.gif", "a.gfw", Hostile::kFifo, "a pipe, not a file"},
    {"gif_aux_xml_fifo", "GIF", "a.gif", "a.gif.aux.xml", Hostile::kFifo, "a pipe, not a file"},
    {"tiff_tfw_fifo", "GTiff", "a.tif", "a.tfw", Hostile::kFifo, "a pipe, not a file"},
    {"tiff_tifw_fifo", "GTiff", "a.tif", "a.tifw", Hostile::kFifo, "a pipe, not a file"},
    {"tiff_tab_fifo", "GTiff", "a.tif", "a.tab", Hostile::kFifo, "a pipe, not a file"},
    {"tiff_aux_xml_fifo", "GTiff", "a.tif", "a.tif.aux.xml", Hostile::kFifo, "a pipe, not a file"},
    {"png_wld_folder", "PNG", "a.png", "a.wld", Hostile::kFolder, "a folder, not a file"},
    {"tiff_tfw_device", "GTiff", "a.tif", "a.tfw", Hostile::kDevice, "a device, not a file"},
    {"png_aux_xml_of_200_mib", "PNG", "a.png", "a.png.aux.xml", Hostile::kLarge, "too large"},
    {"png_prj_of_200_mib", "PNG", "a.png", "a.prj", Hostile::kLarge, "too large"},
};

class HostileSidecar : public ::testing::TestWithParam<SidecarCase> {
 protected:
  TempFolder dir_;
};

TEST_P(HostileSidecar, IsRefusedNamedBeforeGdalOpensIt) {
  const SidecarCase& c = GetParam();
  FixtureImage fixture;
  fixture.driver = c.driver;
  const fs::path image = dir_ / c.image;
  georeftest::MakeImage(image, fixture);
  const fs::path sidecar = dir_ / c.sidecar;
  switch (c.how) {
    case Hostile::kFifo: ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0); break;
    case Hostile::kFolder: fs::create_directory(sidecar); break;
    case Hostile::kDevice: fs::create_symlink("/dev/zero", sidecar); break;
    case Hostile::kLarge:
      // Sparse: 200 MiB that cost nothing on disk.
      std::ofstream(sidecar) << "<PAMDataset>";
      fs::resize_file(sidecar, std::uintmax_t{200} << 20);
      break;
  }
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        const Georeference g = ReadGeoreference(image);
        if (g.status != Status::kBadSidecar) return 10;
        if (g.detail.rfind(sidecar.string() + ": ", 0) != 0 || g.detail.find(c.cause) == std::string::npos) return 11;
        // The raster reading checks the same files before GDAL sees them.
        DatasetRequest request;
        request.file = image;
        const OpenedDataset opened = OpenDataset(request);
        if (opened.info.status != Status::kBadSidecar) return 12;
        if (opened.info.detail.rfind(sidecar.string() + ": ", 0) != 0) return 13;
        return 0;
      },
      20.0);
  EXPECT_TRUE(cost.finished) << cost.Describe()
                             << " (exit 10, 12: another status, 11, 13: the detail names another file or cause)";
  if (!testsupport::MemoryIsMeasurable()) return;
  EXPECT_LT(cost.peakExtraKiB, 32 * 1024) << cost.Describe();
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSidecar, ::testing::ValuesIn(kSidecarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An .aux beside an image that is no ERDAS file is none of GDAL's business:
// it is not shown to GDAL, which would open it with any of its drivers.
TEST(GeoreferenceFiles, AnAuxThatIsNoErdasFileIsLeftAlone) {
  TempFolder dir;
  FixtureImage fixture;
  fixture.driver = "PNG";
  georeftest::MakeImage(dir / "a.png", fixture);
  std::ofstream(dir / "a.aux") << "<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\"></VRTDataset>";
  EXPECT_EQ(ReadGeoreference(dir / "a.png").status, Status::kNone);
}

// The user's environment does not move a PixelIsPoint image by half a pixel.
TEST(GeoreferenceFiles, PixelIsPointIsReadAlikeWhateverTheEnvironmentSays) {
  TempFolder dir;
  FixtureImage fixture;
  fixture.transform = kDegrees;
  fixture.system = "EPSG:4326";
  fixture.pixelIsPoint = true;
  fixture.pointTieAtOrigin = true;
  georeftest::MakeImage(dir / "a.tif", fixture);
  setenv("GTIFF_POINT_GEO_IGNORE", "TRUE", 1);
  const Georeference g = ReadGeoreference(dir / "a.tif");
  unsetenv("GTIFF_POINT_GEO_IGNORE");
  ASSERT_EQ(g.status, Status::kFound);
  EXPECT_NEAR(g.corners.north, kDegreeCornersFromCentres.north, 1e-9);
  EXPECT_NEAR(g.corners.west, kDegreeCornersFromCentres.west, 1e-9);
}

TEST(GeoreferenceFiles, AFolderOrATextIsUnreadable) {
  TempFolder dir;
  std::ofstream(dir / "a.tif") << "not an image";
  EXPECT_EQ(ReadGeoreference(dir.Path()).status, Status::kUnreadable);
  EXPECT_EQ(ReadGeoreference(dir / "a.tif").status, Status::kUnreadable);
  EXPECT_EQ(ReadGeoreference(dir / "missing.tif").status, Status::kUnreadable);
}

// Each corner of the source is a 3 × 3 block of its own colour; the rest is
// gray.
georeftest::Rgb CornerBlocks(int x, int y) {
  const bool left = x < 3;
  const bool right = x >= 37;
  const bool top = y < 3;
  const bool bottom = y >= 27;
  if (top && left) return {255, 0, 0};
  if (top && right) return {0, 255, 0};
  if (bottom && left) return {0, 0, 255};
  if (bottom && right) return {255, 255, 0};
  return {128, 128, 128};
}

// Read through GDAL, warped on demand, each corner block of the source lies
// where the source's georeference puts it, to half a pixel.
TEST(WarpedOnDemand, PutsTheCornerPixelsWhereTheSourceSaysTheyLie) {
  TempFolder dir;
  FixtureImage fixture;
  fixture.transform = kUtm;
  fixture.system = kUtmSystem;
  fixture.colour = CornerBlocks;
  const fs::path image = dir / "utm.tif";
  georeftest::MakeImage(image, fixture);
  const Georeference planned = ReadGeoreference(image);
  DatasetRequest request;
  request.file = image;
  const OpenedDataset opened = OpenDataset(request);
  ASSERT_TRUE(opened.dataset) << opened.info.detail;
  const DatasetInfo& info = opened.info;
  EXPECT_TRUE(info.warped);
  EXPECT_EQ(info.driver, "GTiff");
  // The frame is the one the georeference plans.
  EXPECT_EQ(info.corners, planned.corners);
  EXPECT_EQ(info.width, planned.width);
  EXPECT_EQ(info.height, planned.height);
  // Nothing is written anywhere.
  EXPECT_EQ(TempFolder::Entries(dir.Path()), (std::vector<std::string>{"utm.tif"}));

  const int w = info.width;
  const int h = info.height;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w) * h * 3);
  ASSERT_FALSE(opened.dataset->Read(0, 0, w, h, bgr.data(), static_cast<std::size_t>(w) * 3));
  auto rgb = [&](int x, int y) {
    const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * w + x) * 3];
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
  };
  const Corners c = info.corners;
  struct Probe {
    double x, y;  // the centre of a corner block, in source pixels
    std::uint32_t rgb;
  };
  for (const Probe& p : {Probe{1.5, 1.5, 0xFF0000}, Probe{38.5, 1.5, 0x00FF00}, Probe{1.5, 28.5, 0x0000FF},
                         Probe{38.5, 28.5, 0xFFFF00}}) {
    const auto lonLat = georeftest::ToWgs84(kUtmSystem, kUtm[0] + p.x * kUtm[1], kUtm[3] + p.y * kUtm[5]);
    const double fx = (lonLat[0] - c.west) / (c.east - c.west) * w;
    const double fy = (c.north - lonLat[1]) / (c.north - c.south) * h;
    // The output pixel whose area holds the point: its centre is within
    // half a pixel of where the source puts the block's centre.
    const int x = static_cast<int>(std::floor(fx));
    const int y = static_cast<int>(std::floor(fy));
    ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << fx << "," << fy;
    EXPECT_EQ(rgb(x, y), p.rgb) << "block at " << p.x << "," << p.y << " sought at " << x << "," << y;
  }
  // The middle is the source's gray; the corners of the frame, outside the
  // turned image, are white paper.
  EXPECT_EQ(rgb(w / 2, h / 2), 0x808080u);
  EXPECT_EQ(rgb(0, h - 1) == 0xFFFFFFu || rgb(w - 1, h - 1) == 0xFFFFFFu || rgb(0, 0) == 0xFFFFFFu ||
                rgb(w - 1, 0) == 0xFFFFFFu,
            true);
}

// A rotated or sheared grid is no longer refused: it is warped as a
// projected one is, to the footprint GDAL gives its corners.
TEST(WarpedOnDemand, ARotatedOrShearedGridIsWarped) {
  TempFolder dir;
  FixtureImage rotated;
  rotated.transform = GeoTransform{139.0, 0.01, 0.001, 36.0, 0.001, -0.005};
  rotated.system = "EPSG:4326";
  georeftest::MakeImage(dir / "rotated.tif", rotated);
  FixtureImage png;
  png.driver = "PNG";
  georeftest::MakeImage(dir / "sheared.png", png);
  std::ofstream(dir / "sheared.pgw") << "0.01\n0.0002\n0\n-0.005\n139.005\n35.9975\n";
  std::ofstream(dir / "sheared.prj") << kWgs84Prj;
  for (const char* name : {"rotated.tif", "sheared.png"}) {
    const Georeference g = ReadGeoreference(dir / name);
    ASSERT_EQ(g.status, Status::kFound) << name << ": " << g.detail;
    EXPECT_TRUE(g.needsWarp) << name;
    EXPECT_FALSE(g.projected) << name;
    DatasetRequest request;
    request.file = dir / name;
    const OpenedDataset opened = OpenDataset(request);
    ASSERT_TRUE(opened.dataset) << name << ": " << opened.info.detail;
    EXPECT_TRUE(opened.info.warped);
    EXPECT_EQ(opened.info.corners, g.corners);
  }
  // The rotated one's corners: its four corners as GDAL maps them.
  const Georeference g = ReadGeoreference(dir / "rotated.tif");
  const double xs[4] = {139.0, 139.0 + 40 * 0.01, 139.0 + 30 * 0.001, 139.0 + 40 * 0.01 + 30 * 0.001};
  const double ys[4] = {36.0, 36.0 + 40 * 0.001, 36.0 - 30 * 0.005, 36.0 + 40 * 0.001 - 30 * 0.005};
  const double xres = (g.corners.east - g.corners.west) / g.width;
  const double yres = (g.corners.north - g.corners.south) / g.height;
  EXPECT_NEAR(g.corners.west, *std::min_element(xs, xs + 4), 0.01 * xres);
  EXPECT_NEAR(g.corners.north, *std::max_element(ys, ys + 4), 0.01 * yres);
  EXPECT_LT(g.corners.east - *std::max_element(xs, xs + 4), 1.01 * xres);
  EXPECT_LT(*std::min_element(ys, ys + 4) - g.corners.south, 1.01 * yres);
}

}  // namespace
}  // namespace tessel::georef
