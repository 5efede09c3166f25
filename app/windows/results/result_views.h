// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Results on screen: the graph window and the detail dialog of one result,
// and the graph window comparing several results of one class.

#include <span>

class QWidget;

namespace tsaa {
class TestData;
class UserInteraction;
class CSpectrumWindow;
}  // namespace tsaa

namespace tsaa::ui {

class CStatDlg;

// What Show opened (null where nothing was asked for or nothing can be shown).
struct ShownResult {
  CSpectrumWindow* graph = nullptr;
  CStatDlg* details = nullptr;
};

// The graph window of the result alone (with the class's settings and the
// display options) when `withGraph`, its detail dialog when `withDetails`.
// The calibration result shows nothing. The graph may change the result
// itself (a hidden swept-sine THD row stays hidden).
ShownResult Show(QWidget* parent, TestData& result, bool withDetails, bool withGraph);

// One graph window with one curve per result, each labelled with its
// result's name. The results are of one class and one sampling rate (the
// caller checks the rates). A refused comparison (different lengths, no
// curve) is told with the caption "Cannot compare results" and opens nothing.
CSpectrumWindow* ShowComparison(QWidget* parent, std::span<TestData* const> results, UserInteraction& ui);

}  // namespace tsaa::ui
