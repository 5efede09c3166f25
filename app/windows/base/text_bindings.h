// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window's texts that come from language slots, each kept with the way it
// is set, so that a language change sets them all again in the open window.

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "app/windows/base/window_texts.h"

namespace tsaa::ui {

class TextBindings {
 public:
  // Sets the text now and on every Apply().
  void Add(std::function<void()> set) {
    set();
    setters_.push_back(std::move(set));
  }
  template <class W>
  W* Text(W* w, WindowText t) {
    Add([w, t] { w->setText(t.text()); });
    return w;
  }
  QGroupBox* Title(QGroupBox* g, WindowText t) {
    Add([g, t] { g->setTitle(t.text()); });
    return g;
  }
  void Tip(QWidget* w, WindowText t) {
    Add([w, t] { w->setToolTip(t.text()); });
  }
  void WindowTitle(QWidget* w, WindowText t) {
    Add([w, t] { w->setWindowTitle(t.text()); });
  }
  // The list's items in order; the choice stays where it was.
  QComboBox* Items(QComboBox* box, std::span<const WindowText> items) {
    while (box->count() < qsizetype(items.size())) box->addItem(QString());
    std::vector<WindowText> list(items.begin(), items.end());
    Add([box, list] {
      for (size_t i = 0; i < list.size(); ++i) box->setItemText(int(i), list[i].text());
    });
    return box;
  }
  void Apply() const {
    for (const auto& set : setters_) set();
  }

 private:
  std::vector<std::function<void()>> setters_;
};

}  // namespace tsaa::ui
