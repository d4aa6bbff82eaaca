// HeadlessToolkit: the widget layer without a display. Widgets keep their
// state and draw nothing; running a form only activates it, since no user
// can send it events; the error box becomes a line on the error stream it
// is given (standard error in the program). Tests drive forms through it
// and read the widgets and the stream back.

#ifndef WIDGETS_HEADLESS_HEADLESS_TOOLKIT_H_
#define WIDGETS_HEADLESS_HEADLESS_TOOLKIT_H_

#include <cstdio>
#include <string>

#include "widgets/widgets.h"

namespace widgets {

class HeadlessToolkit : public Toolkit {
 public:
  // Writes to `errors`, and never closes it.
  explicit HeadlessToolkit(std::FILE* errors) : errors_(errors) {}

  std::unique_ptr<FormPeer> NewForm(Bounds bounds,
                                    const std::string& caption) override;
  void Run(TApplication& application, FormPeer& form,
           const std::function<void()>& activate) override;
  void Quit() override {}
  // Writes the text as one line to the error stream (see
  // platform/standard_streams.h).
  void ShowError(const std::string& caption, const std::string& text) override;

 private:
  std::FILE* errors_;
};

}  // namespace widgets

#endif  // WIDGETS_HEADLESS_HEADLESS_TOOLKIT_H_
