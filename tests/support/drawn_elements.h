// Reads a frame's recorded canvas calls back as what was drawn: colours, world lines and cones.
//
// A line shows in the trace as two ProjectF calls followed by one DrawLine; a cone as one ProjectF
// for its apex and one per rim point, followed by two DrawLine calls per rim point.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bakkesmod/wrappers/wrapperstructs.h"
#include "sandbox/core/call_records.h"

struct DrawnElement {
  enum class Kind { Color, Line, Cone };
  Kind kind = Kind::Color;
  LinearColor color{0, 0, 0, 0};  // Color
  Vector start{}, end{};          // Line: world end points as projected
  Vector apex{};                  // Cone
  std::vector<Vector> rim;        // Cone: rim points in order
  std::optional<float> width;     // Line, Cone: the width argument, if the call had one
};

// The drawing of frame `frame`, in order. Fails the test on a call sequence that is neither.
inline std::vector<DrawnElement> drawnElements(const std::vector<sandbox::CallRecord>& calls, int frame) {
  std::vector<DrawnElement> out;
  std::vector<Vector> projected;
  std::size_t pendingLines = 0;  // DrawLine calls still owed by the current cone
  for (const auto& record : calls) {
    if (record.frame != frame) continue;
    if (const auto* color = sandbox::callAs<sandbox::SetColor>(record)) {
      EXPECT_TRUE(projected.empty() && pendingLines == 0) << "colour change inside a shape";
      DrawnElement e;
      e.kind = DrawnElement::Kind::Color;
      e.color = color->color;
      out.push_back(e);
    } else if (const auto* projection = sandbox::callAs<sandbox::ProjectF>(record)) {
      EXPECT_EQ(pendingLines, 0u) << "projection inside a cone's lines";
      projected.push_back(projection->point);
    } else if (const auto* line = sandbox::callAs<sandbox::DrawLine>(record)) {
      const std::optional<float> width = line->width;
      if (pendingLines > 0) {
        --pendingLines;
        EXPECT_EQ(out.back().width, width) << "cone lines of different widths";
        continue;
      }
      if (projected.size() == 2) {
        DrawnElement e;
        e.kind = DrawnElement::Kind::Line;
        e.start = projected[0];
        e.end = projected[1];
        e.width = width;
        out.push_back(e);
      } else if (projected.size() >= 2) {
        DrawnElement e;
        e.kind = DrawnElement::Kind::Cone;
        e.apex = projected[0];
        e.rim.assign(projected.begin() + 1, projected.end());
        e.width = width;
        out.push_back(e);
        pendingLines = 2 * e.rim.size() - 1;
      } else {
        ADD_FAILURE() << "DrawLine after " << projected.size() << " projections";
      }
      projected.clear();
    }
  }
  EXPECT_TRUE(projected.empty() && pendingLines == 0) << "frame ends inside a shape";
  return out;
}
