// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/base/image_size_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

#include "app/windows/base/window_texts.h"

namespace tsaa::ui {

// The dialog is on the stack; the spin boxes and buttons end up owned by it through the form
// layout, so they are freed when it returns.
std::optional<QSize> AskImageSize(QWidget* parent, const QString& title, QSize proposed) {
  QDialog dialog(parent);
  // An empty title falls back to the common "Picture size" text.
  dialog.setWindowTitle(title.isEmpty() ? texts::kImageSizeTitle.text() : title);
  auto* form = new QFormLayout(&dialog);
  auto side = [](int value) {
    auto* box = new QSpinBox;
    // The spin box clamps the proposed side into 16 .. 8192: a proposed width of 10000 shows 8192,
    // and 8 shows 16.
    box->setRange(kMinImageSide, kMaxImageSide);
    box->setValue(value);
    return box;
  };
  QSpinBox* width = side(proposed.width());
  QSpinBox* height = side(proposed.height());
  form->addRow(texts::kImageWidth.text(), width);
  form->addRow(texts::kImageHeight.text(), height);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // Cancel or closing the window yields nullopt; only OK returns the two values.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return QSize(width->value(), height->value());
}

}  // namespace tsaa::ui
