/*
 * Passes widget creation on to the form's peer and runs the application's handlers and error
 * display. The form owns its widgets; the plain pointers it returns stay valid as long as the form
 * lives.
 */
#include "widgets/widgets.h"

namespace widgets {

TLabel* TForm::AddLabel(Bounds bounds, const std::string& caption) {
  labels_.push_back(peer_->AddLabel(bounds, caption));
  return labels_.back().get();
}

TMemo* TForm::AddMemo(Bounds bounds) {
  memos_.push_back(peer_->AddMemo(bounds));
  return memos_.back().get();
}

TButton* TForm::AddButton(Bounds bounds, const std::string& caption) {
  buttons_.push_back(peer_->AddButton(bounds, caption));
  return buttons_.back().get();
}

void TApplication::Run() {
  // After a Terminate during OnCreate, the form is never shown.
  if (terminated_ || !main_form_) return;
  toolkit_.Run(*this, main_form_->peer(), [this] {
    if (main_form_->OnActivate) main_form_->OnActivate();
  });
}

void TApplication::Terminate() {
  terminated_ = true;
  toolkit_.Quit();
}

void TApplication::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

void TApplication::ShowException(const std::exception& error) {
  toolkit_.ShowError(title_, ErrorBoxText(error.what()));
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // The cast makes bytes from 0x80 up count as large, so a message ending in a non-ASCII letter
  // gets its period.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E)
    text += '.';
  return text;
}

}  // namespace widgets
