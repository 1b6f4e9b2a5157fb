// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#include "selectionColours.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kestrova::tree {
namespace {

constexpr double kReadableText = 4.5;  // WCAG's contrast for text

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

// Black or white, whichever stands out more from `colour`: one of them always reaches 4.58.
QColor BlackOrWhite(const QColor& colour) {
  return ContrastRatio(colour, Qt::black) >= ContrastRatio(colour, Qt::white) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
}

// `fill` made darker or lighter, keeping its hue and saturation, until it stands out from
// `background` by kVisibleContrast. Darker where the background allows it and the fill is not
// lighter than it already; on a background too dark for that, lighter.
QColor StandingOut(const QColor& fill, const QColor& background) {
  const double backgroundLuminance = Luminance(background);
  const bool canDarken = backgroundLuminance >= 0.1;
  const bool canLighten = backgroundLuminance <= 0.3;
  const bool darker = canDarken && (!canLighten || Luminance(fill) <= backgroundLuminance);
  QColor hsl = fill.toHsl();
  float hue = 0, saturation = 0, lightness = 0, alpha = 1;
  hsl.getHslF(&hue, &saturation, &lightness, &alpha);
  for (int step = 0; step < 100; ++step) {
    lightness = std::clamp(lightness + (darker ? -0.01f : 0.01f), 0.0f, 1.0f);
    hsl.setHslF(hue, saturation, lightness, 1.0f);
    if (ContrastRatio(hsl, background) >= kVisibleContrast) return hsl.toRgb();
  }
  return darker ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double first = Luminance(a);
  const double second = Luminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QPalette WithVisibleSelection(QPalette palette) {
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    const QColor background = palette.color(group, QPalette::Base);
    const QColor fill = palette.color(group, QPalette::Highlight);
    if (ContrastRatio(fill, background) >= kVisibleContrast) continue;
    const QColor visible = StandingOut(fill, background);
    palette.setColor(group, QPalette::Highlight, visible);
    const QColor text = palette.color(group, QPalette::HighlightedText);
    const double wasReadable = std::min(ContrastRatio(text, fill), kReadableText);
    if (ContrastRatio(text, visible) < wasReadable) {
      palette.setColor(group, QPalette::HighlightedText, BlackOrWhite(visible));
    }
  }
  return palette;
}

QColor FocusFrameColour(const QPalette& palette, bool onSelection) {
  const QColor under = palette.color(onSelection ? QPalette::Highlight : QPalette::Base);
  // The colours of the palette's ink first, so that the frame reads as drawn rather than as a gap
  // in the selection.
  for (const QPalette::ColorRole role :
       {QPalette::Text, QPalette::HighlightedText, QPalette::WindowText}) {
    if (ContrastRatio(palette.color(role), under) >= kVisibleContrast) return palette.color(role);
  }
  QColor best = under;
  for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Highlight, QPalette::Window}) {
    const QColor candidate = palette.color(role);
    if (ContrastRatio(candidate, under) > ContrastRatio(best, under)) best = candidate;
  }
  return ContrastRatio(best, under) >= kVisibleContrast ? best : BlackOrWhite(under);
}

}  // namespace kestrova::tree
