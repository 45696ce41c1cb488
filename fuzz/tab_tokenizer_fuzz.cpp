// Arbitrary bytes as a MapInfo raster registration. Besides finding reads
// out of bounds and undefined behaviour, it checks the tokenizer against a
// plain model of the same rules, written over the whole text at once (lines
// joined with one line feed each, a comment skipping to the next line feed),
// so that the line buffer, the push-back and the comment handling of the real
// one must agree with it token for token; and it checks what the map source
// relies on in the registration reader's result and in the placing of the
// image by its control points.
//
// The seeds in corpus/tab_tokenizer were typed in by hand: example.tab (the
// four corners of a 1000 x 800 image with the usual header comments),
// mixed_case.tab (keywords in mixed case, points on one line, CR LF line
// ends), comments.tab (comments between every part and a quoted name across
// two lines), three_points.tab (refused: a point missing), no_table.tab (no
// DEFINITION TABLE), later_group.tab (two groups of points and a FILE
// after them) and inner_points.tab (four points inside the image, one of them
// a third of a pixel off).

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/map/tab_registration.h"
#include "tessel/map/tab_tokenizer.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct ModelToken {
  tessel::TokenRead read;
  std::string text;  // the whole token, also when it is too long
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsSingle(char c) { return std::string_view(";()[]{}=,'\"").find(c) != std::string_view::npos; }

std::vector<ModelToken> ModelTokens(std::span<const std::uint8_t> bytes, tessel::UpperCase upperCase) {
  // Each line with its line end (LF or CR LF) replaced by one line feed.
  std::string text;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    std::size_t end = begin;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::size_t contentEnd = end;
    if (end < bytes.size() && contentEnd > begin && bytes[contentEnd - 1] == '\r') --contentEnd;
    text.append(reinterpret_cast<const char*>(bytes.data()) + begin, contentEnd - begin);
    text.push_back('\n');
    begin = end + 1;
  }

  std::vector<ModelToken> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i == text.size()) return tokens;
    std::string token;
    const char c = text[i];
    if (c == '!') {
      i = text.find('\n', i) + 1;  // every line ends in a line feed
      continue;
    }
    if (c == '"' || c == '\'') {
      const std::size_t close = text.find(c, i + 1);
      const std::size_t end = close == std::string::npos ? text.size() : close;
      token = text.substr(i + 1, end - i - 1);
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (IsSingle(c)) {
      token = std::string(1, c);
      ++i;
    } else {
      while (i < text.size() && !IsSpace(text[i]) && !IsSingle(text[i])) {
        char w = text[i++];
        if (upperCase == tessel::UpperCase::kOn && w >= 'a' && w <= 'z') w = static_cast<char>(w - 'a' + 'A');
        token.push_back(w);
      }
    }
    const bool tooLong = token.size() > tessel::kTabMaxTokenBytes;
    tokens.push_back({tooLong ? tessel::TokenRead::kTooLong : tessel::TokenRead::kToken, std::move(token)});
  }
}

void CheckTokenizer(std::span<const std::uint8_t> bytes, tessel::UpperCase upperCase) {
  const std::vector<ModelToken> expected = ModelTokens(bytes, upperCase);
  tessel::TabTokenizer tokenizer(bytes, upperCase);
  for (const ModelToken& want : expected) {
    const tessel::TokenRead read = tokenizer.NextToken();
    Require(read == want.read);
    const std::string_view got = tokenizer.Token();
    Require(got.size() <= tessel::kTabMaxTokenBytes);
    Require(got == std::string_view(want.text).substr(0, tessel::kTabMaxTokenBytes));
    if (read == tessel::TokenRead::kTooLong) Require(tokenizer.TokenNumber() == 0.0);
  }
  Require(tokenizer.NextToken() == tessel::TokenRead::kEnd);
  Require(tokenizer.NextToken() == tessel::TokenRead::kEnd);
  Require(tokenizer.NextChar() == tessel::TabTokenizer::kEndOfFile);
}

bool Finite(double v) { return v - v == 0.0; }

void CheckFit(const tessel::TabRegistration& r, int width, int height) {
  const tessel::TabFit fit = tessel::FitTabCorners(r, width, height);
  Require(tessel::TabStatusName(fit.status) != nullptr);
  if (fit.status != tessel::TabStatus::kOk) {
    Require(fit.status == tessel::TabStatus::kPointsDegenerate || fit.status == tessel::TabStatus::kPointsNotNorthUp ||
            fit.status == tessel::TabStatus::kBadNumber);
    Require(fit.north == 0.0 && fit.west == 0.0 && fit.south == 0.0 && fit.east == 0.0);
    if (fit.status == tessel::TabStatus::kPointsNotNorthUp) {
      Require(fit.worstPoint < r.controlPoints.size());
      Require(!(fit.worstColumns <= 0.5 && fit.worstRows <= 0.5));
    }
    return;
  }
  Require(r.controlPoints.size() >= 2);
  Require(fit.worstPoint < r.controlPoints.size());
  Require(fit.worstColumns <= 0.5 && fit.worstRows <= 0.5);
  for (const double v : {fit.north, fit.west, fit.south, fit.east}) Require(Finite(v));
  // Points at the corners of the image keep the corners as written.
  if (r.foundPt1 && r.foundPt3 && r.pt1Column == 0.0 && r.pt1Row == 0.0 && r.pt3Column == width &&
      r.pt3Row == height) {
    Require(fit.north == r.north && fit.west == r.west && fit.south == r.south && fit.east == r.east);
  }
}

void CheckPoints(const tessel::TabRegistration& r) {
  Require(r.controlPoints.size() % 4 == 0);
  Require(r.hasControlPoints == !r.controlPoints.empty());
  for (const tessel::TabControlPoint& p : r.controlPoints) {
    for (const double v : {p.x, p.y, p.column, p.row}) Require(Finite(v));
  }
  if (!r.foundPt1) Require(r.pt1Column == 0.0 && r.pt1Row == 0.0);
  if (!r.foundPt3) Require(r.pt3Column == 0.0 && r.pt3Row == 0.0);
  if (r.foundPt3) Require(std::trunc(r.pt3Column) == r.tileWidth && std::trunc(r.pt3Row) == r.tileHeight);
  if (!r.hasControlPoints) return;
  // At the size the registration states, and at one that no "Pt 3" states.
  CheckFit(r, r.tileWidth, r.tileHeight);
  CheckFit(r, r.tileWidth / 2 + 1, r.tileHeight / 2 + 1);
}

void CheckRegistration(std::span<const std::uint8_t> bytes) {
  const tessel::TabRegistrationRead read = tessel::ReadTabRegistration(bytes);
  const tessel::TabRegistration& r = read.registration;
  Require(tessel::TabStatusName(read.status) != nullptr);
  if (read.status != tessel::TabStatus::kOk) {
    Require(r == tessel::TabRegistration{});
    Require(!tessel::ParseTabRegistration(bytes).has_value());
    return;
  }
  Require(tessel::ParseTabRegistration(bytes) == r);
  Require(r.imageName.size() <= tessel::kTabMaxTokenBytes);
  if (!r.hasImage) Require(r.imageName.empty());
  if (!r.hasTable) Require(r == tessel::TabRegistration{});
  if (!r.hasControlPoints) Require(!r.foundPt1 && !r.foundPt3);
  if (!r.foundPt1) Require(r.north == 0.0 && r.west == 0.0);
  if (!r.foundPt3) Require(r.south == 0.0 && r.east == 0.0 && r.tileWidth == 0 && r.tileHeight == 0);
  for (const double v : {r.north, r.west, r.south, r.east}) Require(v - v == 0.0);  // finite
  CheckPoints(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckTokenizer(bytes, tessel::UpperCase::kOn);
  CheckTokenizer(bytes, tessel::UpperCase::kOff);
  CheckRegistration(bytes);
  return 0;
}
