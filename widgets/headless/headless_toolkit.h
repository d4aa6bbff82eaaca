// HeadlessToolkit: the widget layer without a display. Widgets keep their
// state and draw nothing; running a form only activates it, since no user
// can send it events; the error box becomes a line on standard error.
// Tests drive forms through it and read the widgets back.

#ifndef WIDGETS_HEADLESS_HEADLESS_TOOLKIT_H_
#define WIDGETS_HEADLESS_HEADLESS_TOOLKIT_H_

#include <string>
#include <vector>

#include "widgets/widgets.h"

namespace widgets {

class HeadlessToolkit : public Toolkit {
 public:
  std::unique_ptr<FormPeer> NewForm(Bounds bounds,
                                    const std::string& caption) override;
  void Run(TApplication& application, FormPeer& form,
           const std::function<void()>& activate) override;
  void Quit() override {}
  // Writes the text as one line to standard error (see
  // platform/standard_streams.h), and keeps it in errors().
  void ShowError(const std::string& caption, const std::string& text) override;

  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

}  // namespace widgets

#endif  // WIDGETS_HEADLESS_HEADLESS_TOOLKIT_H_
