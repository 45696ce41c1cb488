#include "tessel/dialogs/control_point_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/text_format.h"

namespace tessel {
namespace {

std::string Fixed(double value, int digits) {
  // What rounds to zero is shown without a sign: "0.00", never "-0.00".
  if (std::fabs(value) < 0.5 * std::pow(10.0, -digits)) value = 0.0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

std::string Number(int index) { return std::to_string(index + 1); }

// The symbols a typed coordinate may separate its parts with, besides
// blanks: the degree, minute and second signs and their look-alikes, in
// UTF-8.
constexpr std::string_view kSeparators[] = {"°", "º", "˚", "′", "'", "’", "″", "\"", "”", "度", "分", "秒", ":"};

bool StartsWithNumber(std::string_view text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '.');
}

}  // namespace

int ControlPointZoomDivisor(int step) { return 1 << std::clamp(step, 0, kControlPointZoomSteps - 1); }

std::optional<double> ParseCoordinate(std::string_view text, int maxDegrees) {
  bool negative = false;
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  };
  skipBlanks();
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    negative = text[at] == '-';
    ++at;
    skipBlanks();
  }
  // Up to three unsigned decimal numbers, each followed by blanks or one of
  // the separators.
  std::vector<std::pair<double, bool>> parts;  // value, whether it had a fraction
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    if (!StartsWithNumber(rest) || parts.size() == 3) return std::nullopt;
    std::size_t end = 0;
    bool fraction = false;
    while (end < rest.size() && ((rest[end] >= '0' && rest[end] <= '9') || rest[end] == '.')) {
      if (rest[end] == '.') {
        if (fraction) return std::nullopt;
        fraction = true;
      }
      ++end;
    }
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(rest.data(), rest.data() + end, value);
    if (r.ec != std::errc() || r.ptr != rest.data() + end) return std::nullopt;
    parts.emplace_back(value, fraction);
    at += end;
    skipBlanks();
    for (const std::string_view sep : kSeparators) {
      if (text.substr(at).starts_with(sep)) {
        at += sep.size();
        break;
      }
    }
    skipBlanks();
  }
  if (parts.empty()) return std::nullopt;
  // Only the last part may have a fraction; minutes and seconds stay below 60.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].second) return std::nullopt;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].first >= 60.0) return std::nullopt;
  }
  double value = parts[0].first;
  if (parts.size() > 1) value += parts[1].first / 60.0;
  if (parts.size() > 2) value += parts[2].first / 3600.0;
  if (!std::isfinite(value) || value > maxDegrees) return std::nullopt;
  return negative ? -value : value;
}

std::string CoordinateText(double degrees) {
  // Hundredths of a second, carried so that 59.999″ shows as the next minute.
  const long long hundredths = std::llround(std::fabs(degrees) * 360000.0);
  const long long d = hundredths / 360000;
  const long long m = hundredths / 6000 % 60;
  const long long s = hundredths % 6000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%lld°%02lld′%02lld.%02lld″", degrees < 0 && hundredths > 0 ? "-" : "", d, m,
                s / 100, s % 100);
  return buffer;
}

std::string_view TransformCaption(PointTransform transform) {
  switch (transform) {
    case PointTransform::kHelmert: return "ヘルマート変換（相似）";
    case PointTransform::kAffine: return "アフィン変換";
    case PointTransform::kPolynomial2: return "2次多項式変換";
    case PointTransform::kThinPlateSpline: return "薄板スプライン（TPS）";
  }
  return "アフィン変換";
}

std::string FitProblemMessage(const ControlPointFit& fit, int imageWidth, int imageHeight) {
  const std::string point = fit.point >= 0 ? Number(fit.point) : std::string();
  const std::string other = fit.other >= 0 ? Number(fit.other) : std::string();
  switch (fit.problem) {
    case FitProblem::kNone: return {};
    case FitProblem::kTooFewPoints:
      return common::FormatText("%1!s!には有効な基準点が %2!s! 点以上必要です（いまは %3!s! 点）。",
                                {std::string(TransformCaption(fit.transform)),
                                 std::to_string(MinimumPoints(fit.transform)), std::to_string(fit.enabled)});
    case FitProblem::kTooManyPoints:
      return common::FormatText("基準点は %1!s! 点までです。", {std::to_string(kMaxControlPoints)});
    case FitProblem::kBadCoordinates:
      return common::FormatText("基準点 %1!s! の緯度・経度が正しくありません（緯度は -90～90 度、経度は -180～180 度）。",
                                {point});
    case FitProblem::kOffImage:
      return common::FormatText("基準点 %1!s! が画像（%2!s! × %3!s! ﾋﾟｸｾﾙ）の外にあります。",
                                {point, std::to_string(imageWidth), std::to_string(imageHeight)});
    case FitProblem::kOnePlace: return "すべての基準点が同じ緯度・経度です。";
    case FitProblem::kOnePixel: return "すべての基準点が画像の同じ位置にあります。";
    case FitProblem::kCollinearPlaces:
      return "基準点の緯度・経度が一直線上に並んでいます。直線から離れた点を加えてください。";
    case FitProblem::kCollinearPixels:
      return "基準点が画像上で一直線上に並んでいます。直線から離れた点を加えてください。";
    case FitProblem::kSamePlace:
      return common::FormatText("基準点 %1!s! と %2!s! が同じ緯度・経度です。", {point, other});
    case FitProblem::kSamePixel:
      return common::FormatText("基準点 %1!s! と %2!s! が画像の同じ位置にあります。", {point, other});
    case FitProblem::kUndetermined:
      return "この点の配置では変換が一つに決まりません。点を加えるか動かしてください。";
  }
  return {};
}

ControlPointForm::ControlPointForm(ControlPointPort& port, std::filesystem::path image, PixelSize size)
    : port_(&port), image_(std::move(image)), size_(size) {
  Refit();
}

std::string ControlPointForm::Start(const std::optional<PointPlacement>& start) {
  loadedFrom_.clear();
  std::string problem;
  if (start) {
    points_ = start->points;
    transform_ = start->transform;
  } else if (ControlPointPort::Loaded loaded = port_->LoadBeside(image_, size_); !loaded.problem.empty()) {
    points_.clear();
    problem = std::move(loaded.problem);
  } else {
    points_ = std::move(loaded.points);
    loadedFrom_ = loaded.from;
  }
  startPoints_ = points_;
  startTransform_ = transform_;
  Refit();
  return problem;
}

std::string ControlPointForm::Load(const std::filesystem::path& file) {
  ControlPointPort::Loaded loaded = port_->LoadFile(file, size_);
  if (!loaded.problem.empty()) return loaded.problem;
  points_ = std::move(loaded.points);
  loadedFrom_ = file;
  Refit();
  return {};
}

void ControlPointForm::SetTransform(PointTransform transform) {
  transform_ = transform;
  Refit();
}

int ControlPointForm::Add(double pixelX, double pixelY, double latitude, double longitude) {
  if (pixelX < 0 || pixelY < 0 || pixelX > size_.width || pixelY > size_.height) return -1;
  if (static_cast<int>(points_.size()) >= kMaxControlPoints) return -1;
  points_.push_back({pixelX, pixelY, latitude, longitude, true});
  Refit();
  return static_cast<int>(points_.size()) - 1;
}

bool ControlPointForm::Move(int index, double pixelX, double pixelY) {
  if (index < 0 || index >= static_cast<int>(points_.size())) return false;
  if (pixelX < 0 || pixelY < 0 || pixelX > size_.width || pixelY > size_.height) return false;
  points_[static_cast<std::size_t>(index)].pixelX = pixelX;
  points_[static_cast<std::size_t>(index)].pixelY = pixelY;
  Refit();
  return true;
}

void ControlPointForm::SetCoordinates(int index, double latitude, double longitude) {
  if (index < 0 || index >= static_cast<int>(points_.size())) return;
  points_[static_cast<std::size_t>(index)].latitude = latitude;
  points_[static_cast<std::size_t>(index)].longitude = longitude;
  Refit();
}

void ControlPointForm::SetEnabled(int index, bool enabled) {
  if (index < 0 || index >= static_cast<int>(points_.size())) return;
  points_[static_cast<std::size_t>(index)].enabled = enabled;
  Refit();
}

void ControlPointForm::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(points_.size())) return;
  points_.erase(points_.begin() + index);
  Refit();
}

int ControlPointForm::PointNear(double pixelX, double pixelY, double radius) const {
  int best = -1;
  double bestDistance = radius;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const double d = std::hypot(points_[i].pixelX - pixelX, points_[i].pixelY - pixelY);
    if (d <= bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

int ControlPointForm::Worst() const {
  if (!fit_.Fitted() || fit_.worst < 0 || static_cast<std::size_t>(fit_.worst) >= fit_.residuals.size()) return -1;
  // Points that all fit to the hundredth of a pixel shown have no worst.
  const PointResidual& r = fit_.residuals[static_cast<std::size_t>(fit_.worst)];
  return r.known && r.length >= 0.005 ? fit_.worst : -1;
}

void ControlPointForm::Refit() { fit_ = port_->Fit(points_, transform_, size_); }

std::vector<ControlPointForm::Row> ControlPointForm::Rows() const {
  std::vector<Row> rows;
  rows.reserve(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const ControlPoint& p = points_[i];
    Row row;
    row.number = Number(static_cast<int>(i));
    row.x = Fixed(p.pixelX, 1);
    row.y = Fixed(p.pixelY, 1);
    row.latitude = CoordinateText(p.latitude);
    row.longitude = CoordinateText(p.longitude);
    row.enabled = p.enabled;
    if (i < fit_.residuals.size() && fit_.residuals[i].known) {
      row.dx = Fixed(fit_.residuals[i].dx, 2);
      row.dy = Fixed(fit_.residuals[i].dy, 2);
      row.length = Fixed(fit_.residuals[i].length, 2);
    }
    row.worst = static_cast<int>(i) == Worst();
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string ControlPointForm::Summary() const {
  if (!fit_.Fitted()) return FitProblemMessage(fit_, size_.width, size_.height);
  const std::string what = ResidualsAreLeaveOneOut() ? "1点抜き誤差の RMS" : "RMS 誤差";
  std::string text = fit_.rmsKnown ? common::FormatText("%1!s!: %2!s! ﾋﾟｸｾﾙ（有効 %3!s! 点）",
                                                         {what, Fixed(fit_.rms, 2), std::to_string(fit_.enabled)})
                                   : common::FormatText("%1!s!: 求められません（有効 %2!s! 点）",
                                                        {what, std::to_string(fit_.enabled)});
  if (const int worst = Worst(); worst >= 0) {
    text += common::FormatText("　最大: 基準点 %1!s!（%2!s! ﾋﾟｸｾﾙ）",
                               {Number(worst), Fixed(fit_.residuals[static_cast<std::size_t>(worst)].length, 2)});
  }
  return text;
}

ControlPointForm::Finished ControlPointForm::Finish() {
  Finished finished;
  if (!fit_.Fitted()) {
    finished.message = FitProblemMessage(fit_, size_.width, size_.height);
    return finished;
  }
  PointPlacement placement{points_, transform_};
  const ControlPointPort::Frame frame = port_->Place(image_, placement);
  if (!frame.corners) {
    finished.message = "基準点で位置合わせできません。";
    if (!frame.problem.empty()) finished.message += "\n" + frame.problem;
    return finished;
  }
  std::string problem;
  if (!port_->Save(image_, points_, fit_, problem)) {
    finished.warning = "基準点を画像の横に保存できませんでした。\n（" + problem + "）";
  }
  PlacedImage placed;
  placed.placement = std::move(placement);
  placed.corners = *frame.corners;
  placed.summary = common::FormatText(
      "基準点 %1!s! 点（%2!s!、%3!s!）",
      {std::to_string(fit_.enabled), std::string(TransformCaption(transform_)),
       fit_.rmsKnown ? "RMS " + Fixed(fit_.rms, 2) + " ﾋﾟｸｾﾙ" : std::string("RMS なし")});
  finished.placed = std::move(placed);
  return finished;
}

}  // namespace tessel
